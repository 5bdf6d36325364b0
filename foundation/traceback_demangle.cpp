/*
 * Trace back, names of the older C++ naming scheme: ERROR_cxx_demangle decodes the function
 * name encoding of the Annotated C++ Reference Manual (section 7.2c, the cfront scheme), with
 * template instance names of the form name "__pt__" length "_" argument list. Names of the
 * current ABI are read by abi::__cxa_demangle in the trace back itself; this decoder serves
 * names that it does not know.
 *
 * How it works. A recursive-descent reader over the encoded text: special members and
 * operators by their codes at the start, otherwise the name up to the "__" that starts the
 * encoding, then an optional class (a decimal length and that many characters) and an optional
 * signature ('F', argument types). A type is read into a base text and a declarator that grows
 * around the name position, so that pointers, references, arrays and functions nest as C++
 * writes them.
 *
 * Invariants: no state; the result text is never longer than the 1024-byte output (it is cut),
 * and any input that does not follow the scheme gives 0 with an empty text.
 */
#include <torvo/traceback.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t readable_size = 1024;

struct Special {
    const char *code;
    const char *text;
};

/* Longest codes first so that a code never matches the start of a longer one. */
constexpr Special specials[] = {
    {"__vtbl", nullptr}, {"__apl", "operator+="}, {"__ami", "operator-="},
    {"__amu", "operator*="}, {"__adv", "operator/="}, {"__amd", "operator%="},
    {"__aad", "operator&="}, {"__aor", "operator|="}, {"__aer", "operator^="},
    {"__als", "operator<<="}, {"__ars", "operator>>="}, {"__ct", nullptr}, {"__dt", nullptr},
    {"__op", nullptr}, {"__nw", "operator new"}, {"__dl", "operator delete"},
    {"__rf", "operator->"}, {"__as", "operator="}, {"__eq", "operator=="},
    {"__ne", "operator!="}, {"__or", "operator|"}, {"__er", "operator^"},
    {"__oo", "operator||"}, {"__aa", "operator&&"}, {"__lt", "operator<"},
    {"__le", "operator<="}, {"__gt", "operator>"}, {"__ge", "operator>="},
    {"__rs", "operator>>"}, {"__ls", "operator<<"}, {"__ad", "operator&"},
    {"__pl", "operator+"}, {"__mi", "operator-"}, {"__ml", "operator*"},
    {"__dv", "operator/"}, {"__md", "operator%"}, {"__nt", "operator!"},
    {"__cm", "operator,"}, {"__rm", "operator->*"}, {"__pp", "operator++"},
    {"__mm", "operator--"}, {"__vc", "operator[]"}, {"__cl", "operator()"},
};

struct Failed {};

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool at_end() const { return pos_ >= s_.size(); }
    char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    size_t pos() const { return pos_; }
    void skip(size_t n) { pos_ += n; }
    std::string_view rest() const { return s_.substr(pos_); }

    /* A decimal count of at most 4 digits. */
    int number()
    {
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            throw Failed{};
        int value = 0, digits = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            if (++digits > 4)
                throw Failed{};
            value = value * 10 + (peek() - '0');
            ++pos_;
        }
        return value;
    }

    /* A class name: length and characters; "__pt__" inside gives template arguments. */
    std::string class_name(std::string *plain = nullptr)
    {
        int length = number();
        if (length <= 0 || length > 127 || pos_ + size_t(length) > s_.size())
            throw Failed{};
        std::string_view name = s_.substr(pos_, size_t(length));
        pos_ += size_t(length);
        return template_name(name, plain);
    }

    /* A type; inner is the declarator text that the type wraps (empty for a plain type). */
    std::string type(const std::string &inner)
    {
        std::string qualifiers;
        for (;;) {
            char c = peek();
            if (c == 'C') {
                qualifiers += "const ";
            } else if (c == 'V') {
                qualifiers += "volatile ";
            } else if (c == 'U') {
                qualifiers += "unsigned ";
            } else if (c == 'S') {
                qualifiers += "signed ";
            } else {
                break;
            }
            ++pos_;
        }
        char c = peek();
        auto with_inner = [&](const std::string &base) { return qualifiers + base + inner; };
        switch (c) {
        case 'v': ++pos_; return with_inner("void");
        case 'c': ++pos_; return with_inner("char");
        case 's': ++pos_; return with_inner("short");
        case 'i': ++pos_; return with_inner("int");
        case 'l': ++pos_; return with_inner("long");
        case 'f': ++pos_; return with_inner("float");
        case 'd': ++pos_; return with_inner("double ");
        case 'r': ++pos_; return with_inner("long double");
        case 'e': ++pos_; return "...";
        case 'P': {
            ++pos_;
            return type("*" + trim(qualifiers) + inner);
        }
        case 'R': {
            ++pos_;
            return type("&" + trim(qualifiers) + inner);
        }
        case 'A': {
            ++pos_;
            int n = number();
            if (peek() != '_')
                throw Failed{};
            ++pos_;
            std::string wrapped = inner.empty() ? inner : "(" + inner + ")";
            return type(wrapped + "[" + std::to_string(n) + "]");
        }
        case 'M': {
            ++pos_;
            std::string cls = class_name();
            return type(cls + "::*" + trim(qualifiers) + inner);
        }
        case 'F': {
            ++pos_;
            std::string args = argument_list(true);
            std::string wrapped = inner.empty() ? inner : "(" + inner + ")";
            return type(wrapped + "(" + args + ")");
        }
        default:
            if (std::isdigit(static_cast<unsigned char>(c)))
                return with_inner(class_name());
            throw Failed{};
        }
    }

    /* Argument types separated by ","; an argument list inside a type ends at "_". */
    std::string argument_list(bool nested)
    {
        std::vector<std::string> args;
        std::string out;
        while (!at_end() && peek() != '_') {
            if (peek() == 'T') {
                ++pos_;
                int index = digit();
                if (index < 1 || size_t(index) > args.size())
                    throw Failed{};
                args.push_back(args[size_t(index) - 1]);
            } else if (peek() == 'N') {
                ++pos_;
                int count = digit(), index = digit();
                if (index < 1 || size_t(index) > args.size() || count < 1)
                    throw Failed{};
                std::string repeated = args[size_t(index) - 1];
                for (int k = 0; k < count; ++k)
                    args.push_back(repeated);
            } else {
                args.push_back(type(""));
            }
        }
        if (nested) {
            if (peek() != '_')
                throw Failed{};
            ++pos_;
            /* the result type follows; it is read by the caller through type() of 'F' */
        }
        for (size_t k = 0; k < args.size(); ++k) {
            if (k)
                out += ",";
            out += args[k];
        }
        return out;
    }

private:
    int digit()
    {
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            throw Failed{};
        return s_[pos_++] - '0';
    }

    static std::string trim(const std::string &qualifiers)
    {
        std::string q = qualifiers;
        while (!q.empty() && q.back() == ' ')
            q.pop_back();
        return q.empty() ? q : q;
    }

    /* A name with "__pt__" length "_" arguments becomes name<arguments>. */
    static std::string template_name(std::string_view name, std::string *plain)
    {
        size_t at = name.find("__pt__");
        if (at == std::string_view::npos) {
            if (plain)
                *plain = std::string(name);
            return std::string(name);
        }
        std::string base(name.substr(0, at));
        if (plain)
            *plain = base;
        size_t p = at + 6;
        while (p < name.size() && std::isdigit(static_cast<unsigned char>(name[p])))
            ++p;
        if (p == at + 6 || p >= name.size() || name[p] != '_')
            throw Failed{};
        Reader args(name.substr(p + 1));
        std::string list = args.argument_list(false);
        if (!args.at_end())
            throw Failed{};
        return base + "<" + list + ">";
    }

    std::string_view s_;
    size_t pos_ = 0;
};

/* The function's own signature: the argument list runs to the end of the name. */
std::string signature(Reader &r)
{
    std::string args = r.argument_list(false);
    if (!r.at_end())
        throw Failed{};
    return "(" + args + ")";
}

bool decode(std::string_view s, std::string &out, int &kind)
{
    /* One leading underscore is dropped from "_name" and "___name". */
    if (s.size() > 1 && s[0] == '_' && s[1] != '_')
        s.remove_prefix(1);
    else if (s.size() > 3 && s.substr(0, 3) == "___" && s[3] != '_')
        s.remove_prefix(1);

    std::string name;
    const Special *special = nullptr;
    size_t body = 0;
    if (s.substr(0, 2) == "__") {
        for (const Special &sp : specials) {
            size_t n = strlen(sp.code);
            if (s.substr(0, n) == sp.code) {
                special = &sp;
                body = n;
                break;
            }
        }
        /* no code: an ordinary name that begins with "__" */
    }

    Reader r(s);
    std::string op_type;
    if (special) {
        r.skip(body);
        if (strcmp(special->code, "__op") == 0) {
            /* a conversion operator: the type up to the "__" of the encoding */
            op_type = r.type("");
        }
        if (r.rest().substr(0, 2) != "__")
            return false;
        r.skip(2);
    } else {
        /* The name runs to the "__" that starts the encoding: a class length or a signature. */
        size_t at = 1;
        for (;;) {
            at = s.find("__", at);
            if (at == std::string_view::npos)
                return false;
            char next = at + 2 < s.size() ? s[at + 2] : '\0';
            if (std::isdigit(static_cast<unsigned char>(next)) || next == 'F')
                break;
            at += 1;
        }
        name = std::string(s.substr(0, at));
        r.skip(at + 2);
    }

    std::string cls, plain_class;
    if (std::isdigit(static_cast<unsigned char>(r.peek())))
        cls = r.class_name(&plain_class);

    if (special) {
        if (strcmp(special->code, "__vtbl") == 0) {
            if (cls.empty() || !r.at_end())
                return false;
            out = "virtual table " + cls;
            kind = 6;
            return true;
        }
        if (strcmp(special->code, "__ct") == 0)
            name = plain_class;
        else if (strcmp(special->code, "__dt") == 0)
            name = "~" + plain_class;
        else if (strcmp(special->code, "__op") == 0)
            name = "operator " + op_type;
        else
            name = special->text;
        if (name.empty() || name == "~")
            return false;
    }

    bool is_const = false;
    std::string sig;
    if (r.peek() == 'C' && r.peek(1) == 'F' && !cls.empty()) {
        is_const = true;
        r.skip(1);
    }
    if (r.peek() == 'F') {
        r.skip(1);
        sig = signature(r);
    } else if (!r.at_end()) {
        return false;
    }

    if (!cls.empty() && !sig.empty()) {
        out = cls + "::" + name + sig + (is_const ? " const" : "");
        kind = 2;
    } else if (!cls.empty()) {
        out = cls + "::" + name + "()";
        kind = 2;
    } else if (!sig.empty()) {
        out = name + sig;
        kind = 1;
    } else {
        return false;
    }
    return true;
}

} // namespace

kv_logical ERROR_cxx_demangle(const char *encoded, char *readable, int *kind)
{
    readable[0] = '\0';
    if (kind)
        *kind = 0;
    if (!encoded)
        return 0;
    std::string out;
    int k = 0;
    bool ok;
    try {
        ok = decode(encoded, out, k);
    } catch (const Failed &) {
        ok = false;
    }
    if (!ok)
        return 0;
    size_t n = out.size() < readable_size - 1 ? out.size() : readable_size - 1;
    memcpy(readable, out.data(), n);
    readable[n] = '\0';
    if (kind)
        *kind = k;
    return 1;
}
