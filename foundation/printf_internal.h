/*
 * printf pieces: the part of a printf-style formatter that writes one standard conversion.
 *
 * The formatters of the message module (NLM_format_string) and of the TEXT module
 * (TEXT_sprintf and friends) scan a format themselves, because each has letters of its own
 * (%T) and rules of its own for texts that are not conversions. Once a conversion is scanned,
 * both hand the standard ones here: the '*' arguments are taken first (width, then precision),
 * then the value in the type its length modifier names, and the piece is printed with
 * snprintf into the output, measured first so that nothing is written past the end.
 *
 * A formatter derives from PrintfPieces, which owns its copy of the argument list and the
 * output gathered so far.
 */
#ifndef FOUNDATION_PRINTF_INTERNAL_H
#define FOUNDATION_PRINTF_INTERNAL_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

namespace kv {

class PrintfPieces {
public:
    explicit PrintfPieces(va_list args) { va_copy(args_, args); }
    ~PrintfPieces() { va_end(args_); }
    PrintfPieces(const PrintfPieces &) = delete;
    PrintfPieces &operator=(const PrintfPieces &) = delete;

protected:
    /* The width and precision of one conversion; a starred one holds the argument taken. */
    struct Stars {
        bool width_star = false, precision_star = false;
        int width = 0, precision = 0;
    };

    /* Takes the '*' arguments of a conversion, width first; an unstarred slot keeps the
       number written in the format. */
    Stars take_stars(bool width_star, bool precision_star, int width, int precision)
    {
        Stars st;
        st.width_star = width_star;
        st.precision_star = precision_star;
        st.width = width_star ? va_arg(args_, int) : width;
        st.precision = precision_star ? va_arg(args_, int) : precision;
        return st;
    }

    /* snprintf of one conversion, measured first so that nothing is written past the end. */
    template <class... A>
    void print(const std::string &spec, A... a)
    {
        const int n = std::snprintf(nullptr, 0, spec.c_str(), a...);
        if (n <= 0)
            return;
        const size_t at = out_.size();
        out_.resize(at + size_t(n) + 1);
        std::snprintf(&out_[at], size_t(n) + 1, spec.c_str(), a...);
        out_.resize(at + size_t(n));
    }

    /* snprintf of one conversion with its '*' arguments passed before the value. */
    template <class V>
    void print_value(const Stars &st, const std::string &spec, V v)
    {
        if (st.width_star && st.precision_star)
            print(spec, st.width, st.precision, v);
        else if (st.width_star)
            print(spec, st.width, v);
        else if (st.precision_star)
            print(spec, st.precision, v);
        else
            print(spec, v);
    }

    /* Prints a standard conversion (d i o u x X c e E f F g G a A s p; n takes its pointer and
       writes nothing), its value taken in the type that the letter and the length modifier
       name. Returns false, having taken nothing, for any other letter. */
    bool print_standard(const Stars &st, const std::string &spec, char letter, std::string_view len)
    {
        switch (letter) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (len == "l")
                print_value(st, spec, va_arg(args_, long));
            else if (len == "ll" || len == "q")
                print_value(st, spec, va_arg(args_, long long));
            else if (len == "j")
                print_value(st, spec, va_arg(args_, intmax_t));
            else if (len == "z")
                print_value(st, spec, va_arg(args_, size_t));
            else if (len == "t")
                print_value(st, spec, va_arg(args_, ptrdiff_t));
            else
                print_value(st, spec, va_arg(args_, int));
            return true;
        case 'c':
            if (len == "l")
                print_value(st, spec, va_arg(args_, wint_t));
            else
                print_value(st, spec, va_arg(args_, int));
            return true;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (len == "L")
                print_value(st, spec, va_arg(args_, long double));
            else
                print_value(st, spec, va_arg(args_, double));
            return true;
        case 's':
            if (len == "l")
                print_value(st, spec, va_arg(args_, const wchar_t *));
            else
                print_value(st, spec, va_arg(args_, const char *));
            return true;
        case 'p':
            print_value(st, spec, va_arg(args_, void *));
            return true;
        case 'n':
            (void)va_arg(args_, void *); /* never written through */
            return true;
        default:
            return false;
        }
    }

    va_list args_;
    std::string out_;
};

} // namespace kv

#endif
