/*
 * Machine data arrays of zarv: the working arrays I, R, M, L, C and the revision history H, the
 * defaults image, the start table of the character entries and the run-time blocks.
 *
 * Entries are addressed by 1-based entry numbers: I(1..8107), R(1..1309), M(1..98), L(1..967),
 * C(1..1109), H(1..999). The blocks are plain C data with the layout the machine data files and
 * the Fortran-style routines rely on (32-bit integers and logicals, 64-bit doubles, one character
 * area of 29,069 characters).
 *
 * Hidden lengths. Every Fortran-callable routine of zarv (lower-case name ending in '_') takes its
 * arguments by reference; each CHARACTER argument has its length as a hidden trailing argument of
 * type md_ftnlen (a 32-bit int), in the order of the CHARACTER arguments.
 *
 * C++ callers reach the entries through the accessors of namespace md below. Every accessor
 * checks its entry number: a number outside the array (one taken from a file or an answer, say)
 * reaches a scratch element instead, which reads as 0, 0.0, false or an empty field and swallows
 * writes. Such stray accesses are counted (md::stray_count) and never touch other memory.
 */
#ifndef MACHINE_DATA_MODEL_MDARRAYS_H
#define MACHINE_DATA_MODEL_MDARRAYS_H

#include <stdint.h>

#include <torvo/cmsg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Length of a CHARACTER argument, passed hidden after all other arguments. */
typedef int md_ftnlen;

#define MD_NI 8107
#define MD_NR 1309
#define MD_NM 98
#define MD_NL 967
#define MD_NC 1109
#define MD_NH 999
#define MD_H_WIDTH 70
/* The character area: C(1..1109), the end-of-block texts and two spare areas. */
#define MD_C_AREA 29069
/* First character (1-based) after C(1109): the end-of-block text. */
#define MD_C_END 24965
#define MD_EOB_POS 24965 /* "<EOB>", 5 characters */
#define MD_LF_POS 24970  /* "<LF>", 4 characters */
#define MD_CR_POS 24974  /* "<CR>", 4 characters */
#define MD_SPARE1_POS 24978
#define MD_SPARE1_LEN 3960
#define MD_SPARE2_POS 28938
#define MD_SPARE2_LEN 132
#define MD_NAME_LEN 132

/* The generator's own version number. */
#define MD_PROGRAM_VERSION 1603

/* ---- working arrays ---------------------------------------------------------------------- */
typedef struct md_icomon_s { int32_t i[MD_NI]; } md_icomon_t;
typedef struct md_rcomon_s { double r[MD_NR]; } md_rcomon_t;
typedef struct md_mcomon_s { double m[MD_NM]; } md_mcomon_t;
typedef struct md_lcomon_s { int32_t l[MD_NL]; } md_lcomon_t;
typedef struct md_ccomon_s { char c[MD_C_AREA]; } md_ccomon_t;
typedef struct md_chrcom_s { int32_t start[MD_NC + 1]; } md_chrcom_t;
typedef struct md_hcomon_s { char h[MD_NH][MD_H_WIDTH]; } md_hcomon_t;

extern md_icomon_t icomon_;
extern md_rcomon_t rcomon_;
extern md_mcomon_t mcomon_;
extern md_lcomon_t lcomon_;
extern md_ccomon_t ccomon_;
extern md_chrcom_t chrcom_;
extern md_hcomon_t hcomon_;

/* ---- defaults image ------------------------------------------------------------------------ */
typedef struct md_imdfcm_s {
    CMSG binary_name; /* binary machine data file name */
    CMSG ascii_name;  /* ASCII machine data file name */
    int32_t i[MD_NI];
} md_imdfcm_t;
typedef struct md_rmdfcm_s {
    double r[MD_NR];
    double m[MD_NM];
} md_rmdfcm_t;
typedef struct md_lmdfcm_s { int32_t l[MD_NL]; } md_lmdfcm_t;
typedef struct md_cmdfcm_s {
    char c[MD_C_AREA];
    char ascii_name[MD_NAME_LEN];
    char binary_name[MD_NAME_LEN];
} md_cmdfcm_t;

extern md_imdfcm_t imdfcm_;
extern md_rmdfcm_t rmdfcm_;
extern md_lmdfcm_t lmdfcm_;
extern md_cmdfcm_t cmdfcm_;

/* The generator version (1603), stored into I(8005) by filing. */
typedef struct md_revcom_s { int32_t version; } md_revcom_t;
extern md_revcom_t revcom_;

/* ---- run-time blocks (never filed; reset by the defaults at every pass) ------------------- */
#define MD_ICLRDT_WORDS 416
#define MD_ICLRDT_LIST_CHANNEL 276 /* channel of the open summary listing file, -1 none */
#define MD_ICLRDT_RECORD 411       /* record number shown in diagnostics */
typedef struct md_iclrdt_s { int32_t w[MD_ICLRDT_WORDS]; } md_iclrdt_t; /* word n is w[n-1] */
typedef struct md_filenm_s {
    CMSG post_name;    /* from C(1) */
    CMSG listing_name; /* from C(2) */
    CMSG punch_name;   /* from C(3) */
} md_filenm_t;
typedef struct md_headr1_s {
    char heading[66];
    char page[3];
    char labels[10][5];
} md_headr1_t;
typedef struct md_headr2_s { int32_t w[16]; } md_headr2_t; /* word n is w[n-1] */
typedef struct md_timdt_s {
    char time[8];
    char date[9];
} md_timdt_t;
typedef struct md_tur1_s { int32_t code[6]; } md_tur1_t;
typedef struct md_tur2_s { char name[6][6]; } md_tur2_t;
typedef struct md_rppmsc_s { double r[8]; } md_rppmsc_t; /* r[0]: count of diagnostics issued */
typedef struct md_ppmsc2_s { char cl_path[132]; } md_ppmsc2_t;
typedef struct md_lppmsc_s { int32_t l[32]; } md_lppmsc_t;
typedef struct md_isorel_s { double zero_tolerance; } md_isorel_t;

extern md_iclrdt_t iclrdt_;
extern md_filenm_t filenm_;
extern md_headr1_t headr1_;
extern md_headr2_t headr2_;
extern md_timdt_t timdt_;
extern md_tur1_t tur1_;
extern md_tur2_t tur2_;
extern md_rppmsc_t rppmsc_;
extern md_ppmsc2_t ppmsc2_;
extern md_lppmsc_t lppmsc_;
extern md_isorel_t isorel_;

/* Builds chrcom_ from the field widths: chrcom(1) = 1, chrcom(1110) = 24,965. */
void intchr_(void);
/* Copies the working arrays (I, R, M, L and the whole character area) into the defaults image;
   the two file names of the image and the history are not touched. */
void intmdf_(void);
/* The reverse copy: the defaults image into the working arrays, the same ranges. The first step
   of loading a file. */
void rstmdf_(void);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
#include <string_view>

namespace md {

/* Makes the memory of [p, p + n) present and writable in one request to the system, so that
   filling it takes no page fault per page: on a virtual machine a fault can cost ten times what
   mapping the same page in a batch does. Only the whole pages inside the range are asked for;
   where the system cannot (an older kernel), nothing happens and the first use faults as ever. */
void make_present(void *p, size_t n);
/* The same for every block of the working data and the defaults image, before they are filled. */
void make_arrays_present();

/* The working data were replaced as a whole (the defaults set, a file loaded): a count that
   each replacement raises, so that what remembers the data as they stood (the editors' rules)
   knows to take them afresh. */
void renew_data();
unsigned long long data_generation();

/* Width and 1-based start of character entry n (constant data; chrcom_ is a copy). Both are 0
   for an n outside 1..1109. */
int c_width(long long n);
int c_start(long long n);

/* A fixed-width, blank-padded text inside the character area (or a caller's buffer). */
struct Field {
    char *p;
    int w;
    std::string_view view() const { return {p, static_cast<size_t>(w)}; }
    /* Copies text into the field, cut or blank-padded to the width. */
    void set(std::string_view text) const;
    /* The text without its trailing blanks. */
    std::string_view trimmed() const;
    /* True when the field equals text, the shorter side padded with blanks. */
    bool equals(std::string_view text) const;
    bool blank() const;
};

inline bool valid_i(long long n) { return n >= 1 && n <= MD_NI; }
inline bool valid_r(long long n) { return n >= 1 && n <= MD_NR; }
inline bool valid_m(long long n) { return n >= 1 && n <= MD_NM; }
inline bool valid_l(long long n) { return n >= 1 && n <= MD_NL; }
bool valid_c(long long n);
bool valid_h(long long n);

/* The out-of-range side of the accessors below: counts the stray access (an internal error at
   checking level 1) and answers a zeroed scratch element. */
int32_t &stray_i(char kind, long long n);
double &stray_d(char kind, long long n);

/* Checked accessors of the working arrays, inline: the conversions touch entries by the
   hundred thousand. The two-argument forms address a family member, base + index, computed
   without overflow. */
inline int32_t &I(long long n) { return valid_i(n) ? icomon_.i[n - 1] : stray_i('I', n); }
inline double &R(long long n) { return valid_r(n) ? rcomon_.r[n - 1] : stray_d('R', n); }
inline double &M(long long n) { return valid_m(n) ? mcomon_.m[n - 1] : stray_d('M', n); }
/* the word; any non-zero word is true */
inline int32_t &L(long long n) { return valid_l(n) ? lcomon_.l[n - 1] : stray_i('L', n); }
Field C(long long n);
Field H(long long n); /* a 70-character history line */
inline int32_t &I(long long base, long long index) { return I(base + index); }
inline double &R(long long base, long long index) { return R(base + index); }
inline int32_t &L(long long base, long long index) { return L(base + index); }
inline Field C(long long base, long long index) { return C(base + index); }
inline bool Lt(long long n) { return L(n) != 0; }
inline void set_L(long long n, bool v) { L(n) = v ? 1 : 0; }

/* The same, on the defaults image. */
int32_t &DI(long long n);
double &DR(long long n);
double &DM(long long n);
int32_t &DL(long long n);
Field DC(long long n);

/* The texts after C(1109): end of block (5), line feed (4), carriage return (4). */
Field eob_text();
Field lf_text();
Field cr_text();
/* Any span of the character area by 1-based position and length (clamped to the area). */
Field c_area(long long pos, long long len);

/* Number of accesses with an entry number outside its array since start. */
long long stray_count();

} // namespace md

#endif /* __cplusplus */

#endif
