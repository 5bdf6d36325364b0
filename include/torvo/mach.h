/*
 * Machine facts and data conversion: the checking level, names of the user, node, program and
 * operating system, memory facts, and conversion of binary data written on other machines.
 */
#ifndef TORVO_MACH_H
#define TORVO_MACH_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* 0, 1 or 2: at 1 or more assertions and consistency checks run everywhere. */
KV_API extern int MACH__checking_level;

/* A data representation: one row of the machine table, whose row number is the machine code
   that binary file headers carry. */
typedef struct MACH_representation_s {
    int byte_order;    /* 0 big-endian, 1 little-endian */
    int float_format;  /* 0 IEEE, 1 VAX, 2 IBM-style hexadecimal */
    int double_format; /* as float_format */
    int character_set; /* 0 ASCII, 1 EBCDIC */
    const char *tag;   /* 4 characters */
} MACH_representation_t;

enum { MACH_N_REPRESENTATIONS = 16, MACH_LOCAL_MACHINE = 15 };

/* Alignment and size in bytes of one attribute type of the object manager, by type number
   0 to 11 (logical, char, short, int, pointer, float, double, byte, date, tag; 10 and 11 unused
   and zero). The pointer row describes this machine's pointers. */
typedef struct MACH_type_info_s {
    int alignment;
    int size;
} MACH_type_info_t;

enum { MACH_N_TYPES = 12 };

KV_API extern MACH_type_info_t MACH_type_information[MACH_N_TYPES];
/* The largest alignment of MACH_type_information (8 here). */
KV_API extern int MACH_max_alignment;
/* The smallest alignment of a structure (1 here). */
KV_API extern int MACH_struct_alignment;

KV_API void MACH_init_module(void);
KV_API void MACH_set_checking_from_env(const char *name);

KV_API const char *MACH_ask_username(void);
KV_API const char *MACH_ask_nodename(void);
KV_API const char *MACH_ask_machine(void);
KV_API const char *MACH_ask_os_name(void);
KV_API const char *MACH_ask_os_version(void);
KV_API const char *MACH_ask_machine_name(void);
KV_API const char *MACH_ask_os_symbol(void);
KV_API const char *MACH_ask_program_name(void);
KV_API void MACH_set_program_name(const char *name);

KV_API int MACH_ask_page_size(void);
KV_API int MACH_ask_allocation_size(void);
KV_API uint64_t MACH_ask_physical_memory(void);
KV_API void MACH_ask_swap_details(int *total_kb, int *available_kb, kv_logical *flag);
KV_API int MACH_ask_max_alignment(void);

KV_API int MACH_ask_local_machine(void);
KV_API int MACH_ask_local_byte_order(void);
KV_API const MACH_representation_t *MACH_ask_local_representation(void);
KV_API const MACH_representation_t *MACH_ask_machine_representation(int row);

KV_API int MACH_classify_double(const double *value);

KV_API int MACH_set_conversion(const MACH_representation_t *from, const MACH_representation_t *to);
KV_API void MACH_get_conversion(MACH_representation_t *from, MACH_representation_t *to);
KV_API void MACH_convert_char(char *c);
KV_API void MACH_convert_chars(int n, char *c);
KV_API void MACH_convert_string(char *s);
KV_API void MACH_convert_int(int *i);
KV_API void MACH_convert_ints(int n, int *i);
KV_API void MACH_convert_short(short *s);
KV_API void MACH_convert_shorts(int n, short *s);
KV_API void MACH_convert_float(float *f);
KV_API void MACH_convert_floats(int n, float *f);
KV_API void MACH_convert_double(double *d);
KV_API void MACH_convert_doubles(int n, double *d);

KV_API unsigned MACH_hash_address(const void *address, int modulus);
KV_API unsigned MACH_hash_address_unbounded(const void *address);
KV_API kv_logical MACH_test_alignment(const void *address, int power_of_two);
KV_API kv_logical MACH_is_address_on_stack(const void *address);
KV_API kv_logical MACH_is_out_of_scope(const void *frame_address, const void *address);

KV_API char *MACH_uid(char *out);

KV_END_DECLS

#endif
