/*
 * Floating-point set-up and the floating-point fault filter.
 *
 * What it is for. Overflow, division by zero and invalid operations trap instead of producing
 * infinities and NaNs silently. A trap is reported according to the floating-point error mode:
 * 1 ignore, 2 note and log, 3 note and report through TSERR, 4 raise error 8. In modes 1 to 3 the
 * faulting operation gets the result 0.0 and the program goes on.
 *
 * How it works. fpinit_ clears the status, unmasks the three exceptions (feenableexcept, which
 * sets both the SSE control register and the x87 control word) and installs the SIGFPE handler,
 * which plays the part of the process's unhandled-exception filter. An unmasked SSE exception
 * stops the faulting instruction before it writes its destination; the handler decodes that
 * instruction from the interrupted context (legacy SSE/SSE2 and VEX.128 encodings of the scalar
 * and packed arithmetic, square root, conversion and comparison instructions), recomputes it
 * lane by lane with exceptions masked, gives every lane that raised overflow, division by zero
 * or invalid operation the value 0.0 (0 for integer results; the unordered answer for
 * comparisons), writes the destination into the context and steps over the instruction. An
 * instruction it cannot decode (x87, 256-bit forms, anything unknown) raises error 8.
 *
 * Invariants: the mode is chosen once, by the first fpinit_; the message count stops at 200.
 * A raise from the handler never throws: it unblocks SIGFPE, restores the floating-point
 * set-up of the live state (the handler runs with a fresh one) and enters the error system's
 * signal path.
 */
#include <torvo/kvfpe.h>
#include <torvo/uistubs.h>

#include <cfenv>
#include <cpuid.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ucontext.h>

#include "foundation/error_internal.h"
#include "foundation/kvfpe_internal.h"
#include <torvo/traceback.h>

namespace {

struct FpeState {
    int mode = KVFPE_RAISE;
    int saved_mode = KVFPE_IGNORE;
    int message_count = 0;
    bool first_init_done = false;
    bool handler_installed = false;
    volatile sig_atomic_t in_handler = 0;
};
FpeState fpe;

constexpr int trapped_exceptions = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
constexpr uint32_t mxcsr_flags = 0x3F;
constexpr uint32_t mxcsr_masks = 0x1F80;
/* Unmasked: invalid (bit 7), divide by zero (bit 9), overflow (bit 10). */
constexpr uint32_t mxcsr_trap_bits = (1u << 7) | (1u << 9) | (1u << 10);

uint32_t read_mxcsr()
{
    uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}

void write_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }

const char *message_of_code(unsigned code, char *buffer, size_t size)
{
    switch (code) {
    case KVFPE_CODE_DIVIDE_BY_ZERO: return "Floating Point Divide by Zero";
    case KVFPE_CODE_INVALID: return "Floating Point Invalid Operation";
    case KVFPE_CODE_OVERFLOW: return "Floating Point Overflow";
    case KVFPE_CODE_STACK_CHECK: return "Floating Point Stack Check";
    default: snprintf(buffer, size, "Floating Point Exception 0x%x", code); return buffer;
    }
}

unsigned code_of_signal(const siginfo_t *info)
{
    switch (info ? info->si_code : 0) {
    case FPE_FLTDIV: return KVFPE_CODE_DIVIDE_BY_ZERO;
    case FPE_FLTINV: return KVFPE_CODE_INVALID;
    case FPE_FLTOVF: return KVFPE_CODE_OVERFLOW;
    case FPE_FLTUND: return KVFPE_CODE_UNDERFLOW;
    case FPE_FLTRES: return KVFPE_CODE_INEXACT;
    case FPE_INTDIV: return KVFPE_CODE_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return KVFPE_CODE_INT_OVERFLOW;
    default: return KVFPE_CODE_INVALID;
    }
}

/* ======================================================================================== */
/* Instruction decoding and lane-wise recomputation.                                          */
/* ======================================================================================== */

/* Register numbers of the instruction encoding (rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8..r15)
   to the general registers of the context. */
constexpr int greg_index[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                REG_R12, REG_R13, REG_R14, REG_R15};

enum class Kind {
    none,
    add, mul, sub, min, max, div, sqrt,  /* arithmetic, same type in and out */
    cvt_d2s, cvt_s2d,                    /* cvtsd2ss/cvtpd2ps, cvtss2sd/cvtps2pd */
    cvt_s2i, cvtt_s2i, cvt_d2i, cvtt_d2i, /* packed to int32 lanes */
    cvt_scalar_to_gpr,                   /* cvt(t)ss2si / cvt(t)sd2si */
    compare_flags,                       /* comiss/comisd/ucomiss/ucomisd */
    compare_mask                         /* cmpps/cmppd/cmpss/cmpsd */
};

struct Decoded {
    Kind kind = Kind::none;
    bool is_double = false; /* lane type of the source */
    bool scalar = false;
    bool vex = false;
    bool truncate = false;  /* cvtt forms */
    bool rex_w = false;
    int reg = 0;            /* ModRM.reg (+R) */
    int vvvv = -1;          /* VEX second source */
    bool rm_is_reg = false;
    int rm = 0;             /* ModRM.rm register when rm_is_reg */
    uintptr_t address = 0;  /* memory operand */
    int imm = 0;
    int length = 0;
};

using Xmm = uint8_t[16];

struct Context {
    ucontext_t *uc;
    greg_t &greg(int n) { return uc->uc_mcontext.gregs[greg_index[n]]; }
    uint8_t *xmm(int n) { return reinterpret_cast<uint8_t *>(&uc->uc_mcontext.fpregs->_xmm[n]); }
};

/* Decodes the instruction at the context's instruction pointer. Returns false for anything it
   does not know. */
bool decode(Context &ctx, Decoded &out)
{
    const auto *code = reinterpret_cast<const uint8_t *>(ctx.uc->uc_mcontext.gregs[REG_RIP]);
    int i = 0;
    int mandatory = 0; /* 0, 0x66, 0xF2, 0xF3 */
    bool address32 = false;
    for (; i < 14; ++i) {
        uint8_t b = code[i];
        if (b == 0x66) {
            if (mandatory == 0)
                mandatory = 0x66;
        } else if (b == 0xF2 || b == 0xF3) {
            mandatory = b;
        } else if (b == 0x67) {
            address32 = true;
        } else if (b == 0x2E || b == 0x36 || b == 0x3E || b == 0x26) {
            /* segment overrides without effect in 64-bit mode */
        } else if (b == 0x64 || b == 0x65 || b == 0xF0) {
            return false; /* fs/gs-relative operands and lock are not decoded */
        } else {
            break;
        }
    }
    bool rex_r = false, rex_x = false, rex_b = false;
    int opcode;
    if (code[i] == 0xC4 || code[i] == 0xC5) {
        if (mandatory != 0)
            return false;
        out.vex = true;
        int pp, l;
        if (code[i] == 0xC5) {
            uint8_t b1 = code[i + 1];
            rex_r = !(b1 & 0x80);
            out.vvvv = (~b1 >> 3) & 0xF;
            l = (b1 >> 2) & 1;
            pp = b1 & 3;
            i += 2;
        } else {
            uint8_t b1 = code[i + 1], b2 = code[i + 2];
            rex_r = !(b1 & 0x80);
            rex_x = !(b1 & 0x40);
            rex_b = !(b1 & 0x20);
            if ((b1 & 0x1F) != 1)
                return false; /* only the 0F map */
            out.rex_w = b2 & 0x80;
            out.vvvv = (~b2 >> 3) & 0xF;
            l = (b2 >> 2) & 1;
            pp = b2 & 3;
            i += 3;
        }
        if (l != 0)
            return false; /* 256-bit forms are not decoded */
        static constexpr int pp_prefix[4] = {0, 0x66, 0xF3, 0xF2};
        mandatory = pp_prefix[pp];
        opcode = code[i++];
    } else {
        if ((code[i] & 0xF0) == 0x40) {
            uint8_t rex = code[i++];
            out.rex_w = rex & 8;
            rex_r = rex & 4;
            rex_x = rex & 2;
            rex_b = rex & 1;
        }
        if (code[i] != 0x0F)
            return false;
        ++i;
        opcode = code[i++];
    }

    /* Operand types by the mandatory prefix: none ps, 66 pd, F3 ss, F2 sd. */
    const bool pd = mandatory == 0x66, ss = mandatory == 0xF3, sd = mandatory == 0xF2;
    out.is_double = pd || sd;
    out.scalar = ss || sd;
    bool has_imm = false;
    switch (opcode) {
    case 0x51: out.kind = Kind::sqrt; break;
    case 0x58: out.kind = Kind::add; break;
    case 0x59: out.kind = Kind::mul; break;
    case 0x5C: out.kind = Kind::sub; break;
    case 0x5D: out.kind = Kind::min; break;
    case 0x5E: out.kind = Kind::div; break;
    case 0x5F: out.kind = Kind::max; break;
    case 0x5A: /* cvtps2pd, cvtpd2ps, cvtss2sd, cvtsd2ss */
        out.kind = out.is_double ? Kind::cvt_d2s : Kind::cvt_s2d;
        break;
    case 0x5B: /* 66 cvtps2dq, F3 cvttps2dq (cvtdq2ps never traps) */
        if (pd) {
            out.kind = Kind::cvt_s2i;
        } else if (ss) {
            out.kind = Kind::cvtt_s2i;
        } else {
            return false;
        }
        out.is_double = false;
        out.scalar = false;
        break;
    case 0xE6: /* 66 cvttpd2dq, F2 cvtpd2dq (cvtdq2pd never traps) */
        if (pd) {
            out.kind = Kind::cvtt_d2i;
        } else if (sd) {
            out.kind = Kind::cvt_d2i;
        } else {
            return false;
        }
        out.is_double = true;
        out.scalar = false;
        break;
    case 0x2C:
    case 0x2D:
        if (!out.scalar)
            return false;
        out.kind = Kind::cvt_scalar_to_gpr;
        out.truncate = opcode == 0x2C;
        break;
    case 0x2E:
    case 0x2F:
        if (out.scalar)
            return false;
        out.kind = Kind::compare_flags;
        out.scalar = true;
        break;
    case 0xC2:
        out.kind = Kind::compare_mask;
        has_imm = true;
        break;
    default: return false;
    }
    /* VEX forms with a second source in vvvv; the others must encode vvvv as unused. */
    const bool nds = out.kind == Kind::add || out.kind == Kind::mul || out.kind == Kind::sub ||
                     out.kind == Kind::min || out.kind == Kind::max || out.kind == Kind::div ||
                     out.kind == Kind::compare_mask ||
                     (out.scalar && (out.kind == Kind::sqrt || out.kind == Kind::cvt_d2s ||
                                     out.kind == Kind::cvt_s2d));
    if (out.vex && !nds) {
        if (out.vvvv != 0)
            return false;
        out.vvvv = -1;
    }

    /* ModRM, SIB, displacement. */
    uint8_t modrm = code[i++];
    int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
    out.reg = reg | (rex_r ? 8 : 0);
    if (mod == 3) {
        out.rm_is_reg = true;
        out.rm = rm | (rex_b ? 8 : 0);
    } else {
        uint64_t address = 0;
        bool rip_relative = false;
        if (rm == 4) {
            uint8_t sib = code[i++];
            int scale = sib >> 6, index = ((sib >> 3) & 7) | (rex_x ? 8 : 0);
            int base = (sib & 7) | (rex_b ? 8 : 0);
            if (index != 4)
                address += static_cast<uint64_t>(ctx.greg(index)) << scale;
            if ((sib & 7) == 5 && mod == 0) {
                int32_t disp;
                memcpy(&disp, code + i, 4);
                i += 4;
                address += static_cast<uint64_t>(static_cast<int64_t>(disp));
            } else {
                address += static_cast<uint64_t>(ctx.greg(base));
            }
        } else if (rm == 5 && mod == 0) {
            rip_relative = true;
        } else {
            address += static_cast<uint64_t>(ctx.greg(rm | (rex_b ? 8 : 0)));
        }
        if (mod == 1) {
            address += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(code[i])));
            i += 1;
        } else if (mod == 2 || rip_relative) {
            int32_t disp;
            memcpy(&disp, code + i, 4);
            i += 4;
            address += static_cast<uint64_t>(static_cast<int64_t>(disp));
        }
        if (rip_relative) {
            /* relative to the end of the instruction, immediate included */
            address += static_cast<uint64_t>(ctx.uc->uc_mcontext.gregs[REG_RIP]) +
                       static_cast<uint64_t>(i + (has_imm ? 1 : 0));
        }
        if (address32)
            address &= 0xFFFFFFFFu;
        out.address = static_cast<uintptr_t>(address);
    }
    if (has_imm) {
        out.imm = code[i++];
        if (out.imm > 7)
            return false; /* the extended predicates of VEX are not decoded */
    }
    out.length = i;
    return true;
}

/* ---- lane operations, run with every exception masked ---------------------------------- */

/* Runs op with exceptions masked and flags cleared; returns true when it raised overflow,
   division by zero or invalid operation. */
template <class F>
bool lane_faults(F &&op)
{
    write_mxcsr((read_mxcsr() | mxcsr_masks) & ~mxcsr_flags);
    op();
    uint32_t flags = read_mxcsr() & mxcsr_flags;
    return (flags & (0x01 | 0x04 | 0x08)) != 0; /* IE, ZE, OE */
}

double op_double(Kind kind, double a, double b)
{
    switch (kind) {
    case Kind::add: asm volatile("addsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::mul: asm volatile("mulsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::sub: asm volatile("subsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::min: asm volatile("minsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::max: asm volatile("maxsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::div: asm volatile("divsd %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::sqrt: asm volatile("sqrtsd %1, %0" : "=x"(a) : "x"(b)); return a;
    default: return 0.0;
    }
}

float op_float(Kind kind, float a, float b)
{
    switch (kind) {
    case Kind::add: asm volatile("addss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::mul: asm volatile("mulss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::sub: asm volatile("subss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::min: asm volatile("minss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::max: asm volatile("maxss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::div: asm volatile("divss %1, %0" : "+x"(a) : "x"(b)); return a;
    case Kind::sqrt: asm volatile("sqrtss %1, %0" : "=x"(a) : "x"(b)); return a;
    default: return 0.0f;
    }
}

/* The masked answer of a comparison predicate 0..7 (all ones or zero). */
template <class T>
bool compare_predicate(int predicate, T a, T b)
{
    bool unordered = a != a || b != b;
    switch (predicate & 7) {
    case 0: return !unordered && a == b;
    case 1: return !unordered && a < b;
    case 2: return !unordered && a <= b;
    case 3: return unordered;
    case 4: return unordered || a != b;
    case 5: return unordered || !(a < b);
    case 6: return unordered || !(a <= b);
    default: return !unordered;
    }
}

int32_t to_int32(double v, bool truncate)
{
    int32_t r;
    if (truncate)
        asm volatile("cvttsd2si %1, %0" : "=r"(r) : "x"(v));
    else
        asm volatile("cvtsd2si %1, %0" : "=r"(r) : "x"(v));
    return r;
}

int64_t to_int64(double v, bool truncate)
{
    int64_t r;
    if (truncate)
        asm volatile("cvttsd2si %1, %0" : "=r"(r) : "x"(v));
    else
        asm volatile("cvtsd2si %1, %0" : "=r"(r) : "x"(v));
    return r;
}

/* Offset of the upper halves of zmm0..15 in the standard signal frame layout, 0 when the
   processor has none. */
unsigned zmm_hi256_offset()
{
    static unsigned offset = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_max(0, nullptr) < 0xD)
            return 0u;
        __cpuid_count(0xD, 6, a, b, c, d);
        return a != 0 ? b : 0u;
    }();
    return offset;
}

/* A VEX.128 write zeroes the destination above bit 127; the frame's extended state keeps
   those bits, so they are cleared there. */
void clear_upper_state(Context &ctx, int reg)
{
    auto *frame = reinterpret_cast<uint8_t *>(ctx.uc->uc_mcontext.fpregs);
    uint32_t magic;
    memcpy(&magic, frame + 464, 4);
    if (magic != 0x46505853u) /* no extended state in the frame */
        return;
    uint32_t extended_size;
    memcpy(&extended_size, frame + 468, 4);
    uint64_t xstate_bv;
    memcpy(&xstate_bv, frame + 512, 8);
    if ((xstate_bv & 4) && 576 + 16 * (reg + 1) <= int(extended_size))
        memset(frame + 576 + 16 * reg, 0, 16);
    unsigned zmm = zmm_hi256_offset();
    if (zmm && (xstate_bv & 0x40) && zmm + 32 * (reg + 1) <= extended_size)
        memset(frame + zmm + 32 * reg, 0, 32);
}

/* Computes the instruction's destination and writes it into the context. */
void apply(Context &ctx, const Decoded &d)
{
    /* The source of the r/m operand. */
    Xmm rmv{};
    if (d.rm_is_reg) {
        memcpy(rmv, ctx.xmm(d.rm), 16);
    } else {
        int bytes = 16;
        if (d.scalar)
            bytes = d.is_double ? 8 : 4;
        if (d.kind == Kind::cvt_s2d && !d.scalar)
            bytes = 8; /* cvtps2pd reads two floats */
        memcpy(rmv, reinterpret_cast<const void *>(d.address), size_t(bytes));
    }
    /* The first operand: the destination (legacy) or vvvv (VEX). */
    Xmm first{};
    memcpy(first, ctx.xmm(d.vvvv >= 0 ? d.vvvv : d.reg), 16);
    Xmm result;
    memcpy(result, first, 16);
    const uint32_t live_mxcsr = ctx.uc->uc_mcontext.fpregs->mxcsr;
    write_mxcsr((live_mxcsr | mxcsr_masks) & ~mxcsr_flags);

    switch (d.kind) {
    case Kind::add: case Kind::mul: case Kind::sub: case Kind::min: case Kind::max:
    case Kind::div: case Kind::sqrt: {
        int lanes = d.scalar ? 1 : (d.is_double ? 2 : 4);
        for (int l = 0; l < lanes; ++l) {
            if (d.is_double) {
                double a, b, r = 0.0;
                memcpy(&a, first + 8 * l, 8);
                memcpy(&b, rmv + 8 * l, 8);
                if (lane_faults([&] { r = op_double(d.kind, a, b); }))
                    r = 0.0;
                memcpy(result + 8 * l, &r, 8);
            } else {
                float a, b, r = 0.0f;
                memcpy(&a, first + 4 * l, 4);
                memcpy(&b, rmv + 4 * l, 4);
                if (lane_faults([&] { r = op_float(d.kind, a, b); }))
                    r = 0.0f;
                memcpy(result + 4 * l, &r, 4);
            }
        }
        break;
    }
    case Kind::cvt_d2s: {
        int lanes = d.scalar ? 1 : 2;
        if (!d.scalar)
            memset(result, 0, 16);
        for (int l = 0; l < lanes; ++l) {
            double a;
            float r = 0.0f;
            memcpy(&a, rmv + 8 * l, 8);
            if (lane_faults([&] { asm volatile("cvtsd2ss %1, %0" : "=x"(r) : "x"(a)); }))
                r = 0.0f;
            memcpy(result + 4 * l, &r, 4);
        }
        break;
    }
    case Kind::cvt_s2d: {
        int lanes = d.scalar ? 1 : 2;
        for (int l = 0; l < lanes; ++l) {
            float a;
            double r = 0.0;
            memcpy(&a, rmv + 4 * l, 4);
            if (lane_faults([&] { asm volatile("cvtss2sd %1, %0" : "=x"(r) : "x"(a)); }))
                r = 0.0;
            memcpy(result + 8 * l, &r, 8);
        }
        break;
    }
    case Kind::cvt_s2i: case Kind::cvtt_s2i: case Kind::cvt_d2i: case Kind::cvtt_d2i: {
        bool from_double = d.kind == Kind::cvt_d2i || d.kind == Kind::cvtt_d2i;
        bool truncate = d.kind == Kind::cvtt_s2i || d.kind == Kind::cvtt_d2i;
        int lanes = from_double ? 2 : 4;
        memset(result, 0, 16);
        for (int l = 0; l < lanes; ++l) {
            double a;
            if (from_double) {
                memcpy(&a, rmv + 8 * l, 8);
            } else {
                float f;
                memcpy(&f, rmv + 4 * l, 4);
                a = f;
            }
            int32_t r = 0;
            if (lane_faults([&] { r = to_int32(a, truncate); }))
                r = 0;
            memcpy(result + 4 * l, &r, 4);
        }
        break;
    }
    case Kind::cvt_scalar_to_gpr: {
        double a;
        if (d.is_double) {
            memcpy(&a, rmv, 8);
        } else {
            float f;
            memcpy(&f, rmv, 4);
            a = f;
        }
        int64_t r = 0;
        if (d.rex_w) {
            if (lane_faults([&] { r = to_int64(a, d.truncate); }))
                r = 0;
        } else {
            int32_t r32 = 0;
            if (lane_faults([&] { r32 = to_int32(a, d.truncate); }))
                r32 = 0;
            r = static_cast<int64_t>(static_cast<uint32_t>(r32)); /* 32-bit writes zero-extend */
        }
        ctx.greg(d.reg) = static_cast<greg_t>(r);
        write_mxcsr(read_mxcsr() & ~mxcsr_flags);
        return;
    }
    case Kind::compare_flags: {
        /* The masked answer of an unordered comparison: ZF, PF and CF set; OF, SF, AF clear. */
        double a, b;
        if (d.is_double) {
            memcpy(&a, first, 8);
            memcpy(&b, rmv, 8);
        } else {
            float fa, fb;
            memcpy(&fa, first, 4);
            memcpy(&fb, rmv, 4);
            a = fa;
            b = fb;
        }
        greg_t &flags = ctx.uc->uc_mcontext.gregs[REG_EFL];
        flags &= ~static_cast<greg_t>(0x8D5); /* CF PF AF ZF SF OF */
        if (a != a || b != b)
            flags |= 0x45; /* ZF PF CF */
        else if (a < b)
            flags |= 0x01;
        else if (a == b)
            flags |= 0x40;
        return;
    }
    case Kind::compare_mask: {
        int lanes = d.scalar ? 1 : (d.is_double ? 2 : 4);
        for (int l = 0; l < lanes; ++l) {
            bool r;
            if (d.is_double) {
                double a, b;
                memcpy(&a, first + 8 * l, 8);
                memcpy(&b, rmv + 8 * l, 8);
                r = compare_predicate(d.imm, a, b);
                memset(result + 8 * l, r ? 0xFF : 0, 8);
            } else {
                float a, b;
                memcpy(&a, first + 4 * l, 4);
                memcpy(&b, rmv + 4 * l, 4);
                r = compare_predicate(d.imm, a, b);
                memset(result + 4 * l, r ? 0xFF : 0, 4);
            }
        }
        break;
    }
    case Kind::none: return;
    }
    write_mxcsr(read_mxcsr() & ~mxcsr_flags);
    if (d.vex && !d.scalar && (d.kind == Kind::cvt_d2s || d.kind == Kind::cvt_d2i ||
                               d.kind == Kind::cvtt_d2i))
        memset(result + 8, 0, 8);
    memcpy(ctx.xmm(d.reg), result, 16);
    if (d.vex)
        clear_upper_state(ctx, d.reg);
}

/* Raising from inside the SIGFPE handler: the live floating-point state is the handler's fresh
   one and SIGFPE is blocked; both are put right before the error leaves the handler. */
[[noreturn]] void raise_from_handler(const char *message)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGFPE);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    fpe.in_handler = 0;
    fpinit_();
    kv::error_enter_signal();
    KV_RAISE(ERROR_FLOATING_POINT, "%s", message);
}

void fpe_signal_handler(int, siginfo_t *info, void *context)
{
    KVFPE_exception_t exception{code_of_signal(info), info, context};
    auto *uc = static_cast<ucontext_t *>(context);
    ERROR_save_context(reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]),
                       reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RBP]),
                       reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RSP]));
    fpe.in_handler = 1;
    int verdict = kvUnhandledExceptionFilter(&exception);
    fpe.in_handler = 0;
    if (verdict == KVFPE_CONTINUE_EXECUTION) {
        ERROR_save_context(nullptr, nullptr, nullptr);
        return;
    }
    char buffer[64];
    fpe.in_handler = 1;
    raise_from_handler(message_of_code(exception.code, buffer, sizeof buffer));
}

void install_handler()
{
    struct sigaction action {};
    action.sa_sigaction = fpe_signal_handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGFPE, &action, nullptr) != 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "Got error trying to set signal handler for %d\n",
                       SIGFPE);
    fpe.handler_installed = true;
}

} // namespace

/* ---- internal interface ---------------------------------------------------------------------- */

bool KVFPE__decode_and_fix(void *context, bool fix)
{
    Context ctx{static_cast<ucontext_t *>(context)};
    if (!ctx.uc->uc_mcontext.fpregs)
        return false;
    Decoded d;
    if (!decode(ctx, d))
        return false;
    if (fix) {
        apply(ctx, d);
        ctx.uc->uc_mcontext.gregs[REG_RIP] += d.length;
    }
    return true;
}

int KVFPE__ask_mode() { return fpe.mode; }
int KVFPE__ask_message_count() { return fpe.message_count; }

void KVFPE__reset_module()
{
    fpe.mode = KVFPE_RAISE;
    fpe.saved_mode = KVFPE_IGNORE;
    fpe.message_count = 0;
    fpe.first_init_done = false;
}

/* ---- exported ------------------------------------------------------------------------------- */

void fpinit_(void)
{
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT & ~trapped_exceptions);
    feenableexcept(trapped_exceptions);
    if (!fpe.handler_installed)
        install_handler();
    if (!fpe.first_init_done) {
        fpe.first_init_done = true;
        fpe.mode = MACH__checking_level >= 1 ? KVFPE_RAISE : KVFPE_NOTE;
        const char *env = getenv("KVII_CONTINUE_ON_FPE");
        if (env && env[0] >= '1' && env[0] <= '4' && env[1] == '\0')
            fpe.mode = env[0] - '0';
    }
}

int kvUnhandledExceptionFilter(KVFPE_exception_t *exception)
{
    const unsigned code = exception->code;
    if (code != KVFPE_CODE_DIVIDE_BY_ZERO && code != KVFPE_CODE_INVALID &&
        code != KVFPE_CODE_OVERFLOW && code != KVFPE_CODE_STACK_CHECK)
        return KVFPE_CONTINUE_SEARCH;
    auto *uc = static_cast<ucontext_t *>(exception->context);
    if (uc && uc->uc_mcontext.fpregs) {
        /* The interrupted state resumes with a clear status and the trap set-up of fpinit_. */
        auto *fp = uc->uc_mcontext.fpregs;
        fp->mxcsr = (fp->mxcsr & ~(mxcsr_flags | mxcsr_masks)) | (mxcsr_masks & ~mxcsr_trap_bits);
        fp->swd &= static_cast<uint16_t>(~0x80FF);
    }
    char buffer[64];
    KVFPE_message(message_of_code(code, buffer, sizeof buffer));
    if (code != KVFPE_CODE_STACK_CHECK && uc && KVFPE__decode_and_fix(uc, true))
        return KVFPE_CONTINUE_EXECUTION;
    return KVFPE_EXECUTE_HANDLER;
}

void KVFPE_message(const char *text)
{
    if (fpe.message_count < 200)
        fpe.message_count += 1;
    switch (fpe.mode) {
    case KVFPE_IGNORE: break;
    case KVFPE_NOTE:
        if (fpe.message_count < 10)
            KV_NOTE("%s", text);
        if (fpe.message_count < 200)
            ERROR_lprintf(">>> FPE error: %s\n", text);
        break;
    case KVFPE_REPORT:
        KV_NOTE("%s", text);
        TSERR_report_error(1, text, 1);
        break;
    default: {
        ERROR_signal_handler_fn_t hook = ERROR_ask_signal_handler();
        if (hook)
            (void)hook(ERROR_FLOATING_POINT);
        if (fpe.in_handler)
            raise_from_handler(text);
        KV_RAISE(ERROR_FLOATING_POINT, "%s", text);
    }
    }
}

void fpe_message_(const CMSG *text)
{
    char buffer[CMSG_L_SPEC + 1];
    size_t n = text->count > CMSG_L_SPEC ? CMSG_L_SPEC : text->count;
    memcpy(buffer, text->text, n);
    buffer[n] = '\0';
    KVFPE_message(buffer);
}

int KVFPE_force_note_flag(int mode)
{
    int previous = fpe.mode;
    fpe.mode = mode;
    return previous;
}

int KVFPE_disable_fpe_errors(void)
{
    int found = fpe.mode;
    if (fpe.mode != KVFPE_IGNORE) {
        fpe.saved_mode = fpe.mode;
        fpe.mode = KVFPE_IGNORE;
    }
    return found;
}

int KVFPE_enable_fpe_errors(void)
{
    if (fpe.mode == KVFPE_IGNORE) {
        fpe.mode = fpe.saved_mode;
        fpe.saved_mode = KVFPE_IGNORE;
    }
    return 1;
}

double int_overflow_to_zero_(const double *value) { return *value; }

double double_nan_to_zero_(const double *value) { return *value; }
