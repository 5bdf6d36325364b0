/*
 * XMLS: an event-driven reader for a strict subset of XML 1.0 in UTF-8.
 *
 * The parser alternates between two modes while the caller feeds pieces of the document:
 *
 *  - Markup: every byte from a '<' up to and including the next '>' forms one item (a comment
 *    "<!-- ... -->" runs on to the first '>' that ends it with "-->" and makes it at least 7
 *    bytes long). The complete item is then read as a header "<?xml ...?>", an end tag, a
 *    comment (dropped) or a start tag, and the handlers are called.
 *  - Character data: bytes up to the next '<', with the entities replaced. At the '<', or at
 *    the end of a piece, the run is handed to the data function when an element is open;
 *    text outside the root element is dropped.
 *
 * Items and entities may be split anywhere across pieces: whatever is incomplete at the end of
 * a piece waits in the token buffer (or the entity buffer) for the next one, so a document
 * given a byte at a time gives the same start and end events, and the same data, as the whole
 * document at once (the data may come in more calls). When an item or a run of data lies
 * whole inside the caller's piece it is read in place, without copying; the token buffer only
 * collects what crosses a piece boundary, or data whose entities were replaced. The buffer
 * grows by doubling, so a long item costs linear time.
 *
 * Position: every byte stepped over counts one byte read and one column; arriving at a '\n'
 * counts a line and sets the column to 0, so the byte after it is in column 1. A piece that
 * begins with '\n' counts that line (and resets the column) at its start, so positions do not
 * depend on where the document was cut. The line and column reported are those where the
 * markup item (or, for the three entity errors of character data, the entity) being read
 * began.
 *
 * The first error is kept, the handlers are never called after it, and a later XMLS_parse
 * answers 3085031. Element records (name, up to ten attribute pairs as storage-manager
 * strings, parent) form the open-element stack; a closed record is kept for the next element
 * and freed with the parser. All storage is transient.
 */
#include <torvo/xmls.h>

#include <climits>
#include <cstring>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

constexpr int kMaxName = 128;
constexpr int kNameField = 132;
constexpr int kMaxAttributes = 10;
constexpr int kMaxValue = 127;
constexpr int kFirstTokenSize = 1024;
constexpr int kMaxEntity = 6; /* '&' and at most five more characters before ';' */

struct Element {
    char name[kNameField];
    char *attributes[2 * kMaxAttributes + 1]; /* name, value, ..., always NULL-terminated */
    Element *parent;
};

constexpr const char *kTexts[] = {
    "OK.",
    "Parse called with zero length.",
    "First character not \"<\".",
    "Parse called with length less than zero.",
    "Escape not found - too long.",
    "Escape not found.",
    "Escape not found - maybe missing terminator.",
    "Attempt to parse more than one document root.",
    "Attempt to close more tags than have been opened.",
    "Bad tag name.",
    "Illegal content within start tag.",
    "Illegal content within end tag.",
    "Mismatched tag - too many closes?",
    "Bad attribute name.",
    "Attribute missing \"=\".",
    "Invalid attribute value delimiter.",
    "Too many attributes.",
    "Attribute value malformed escape - missing \";\" maybe?",
    "Attribute value escape not found.",
    "Attribute value too long.",
    "Attribute value not terminated - or mismatch for open.",
    "Bad header - not terminated \"?>\".",
    "Document finished in markup - incomplete comment maybe?",
    "Document finished without closing root tag.",
    "Document has no root tag - XML with no markup?",
    "Bad header - maybe unsupported processing instruction?",
    "Bad header - only support version 1.0.",
    "Bad header - only support UTF-8 encoding.",
    "Bad header - only support standalone documents.",
    "Bad header - illegal 1.0 XML attribute.",
    "Bad header - must state version in header.",
    "Parser already in error state - see earlier error.",
};
static_assert(sizeof kTexts / sizeof kTexts[0] == 32, "one text per code 3085000..3085031");

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_name_start(char c) { return is_letter(c) || c == '_' || c == ':'; }
inline bool is_name_char(char c)
{
    return is_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
}

bool valid_name(const char *s, int n)
{
    if (n < 1 || n > kMaxName || !is_name_start(s[0]))
        return false;
    for (int i = 1; i < n; ++i)
        if (!is_name_char(s[i]))
            return false;
    return true;
}

/* The character an entity stands for, given its text from '&' up to (not including) ';'; 0
   when the entity is not known. */
char entity_value(const char *s, int n)
{
    struct Entity {
        const char *text;
        int length;
        char value;
    };
    static constexpr Entity kEntities[] = {{"&amp", 4, '&'},  {"&lt", 3, '<'},
                                           {"&gt", 3, '>'},   {"&quot", 5, '"'},
                                           {"&apos", 5, '\''}, {"&#x25", 5, '%'}};
    for (const Entity &e : kEntities)
        if (e.length == n && std::memcmp(e.text, s, size_t(n)) == 0)
            return e.value;
    return 0;
}

/* One attribute as read from an item. */
struct Attribute {
    char name[kMaxName + 1];
    int name_length;
    char value[kMaxValue + 1];
    int value_length;
};

inline int skip_space(const char *t, int i, int last)
{
    while (i < last && is_space(t[i]))
        ++i;
    return i;
}

/* Reads one attribute of the item t[0..n) (t[n - 1] is its only '>') from i: a name, '=', a
   quoted value with entities replaced. Returns 0 and moves i past the closing quote, or an
   error code. */
int read_attribute(const char *t, int n, int &i, Attribute &a)
{
    const int last = n - 1;
    const int start = i;
    while (i < last && !is_space(t[i]) && t[i] != '=' && t[i] != '/')
        ++i;
    if (!valid_name(t + start, i - start))
        return XMLS_ERR_BAD_ATTRIBUTE_NAME;
    a.name_length = i - start;
    std::memcpy(a.name, t + start, size_t(a.name_length));
    a.name[a.name_length] = '\0';
    i = skip_space(t, i, last);
    if (t[i] != '=')
        return XMLS_ERR_ATTRIBUTE_NO_EQUALS;
    i = skip_space(t, i + 1, last);
    const char quote = t[i];
    if (quote != '"' && quote != '\'')
        return XMLS_ERR_ATTRIBUTE_DELIMITER;
    ++i;
    a.value_length = 0;
    for (;;) {
        char c = t[i];
        if (c == quote) {
            ++i;
            break;
        }
        if (i == last)
            return XMLS_ERR_ATTRIBUTE_UNTERMINATED;
        if (c == '&') {
            int j = i + 1;
            while (j < last && j - i < kMaxEntity && t[j] != ';')
                ++j;
            if (j == last || j - i >= kMaxEntity || t[j] != ';')
                return XMLS_ERR_ATTRIBUTE_ESCAPE_FORM;
            c = entity_value(t + i, j - i);
            if (c == 0)
                return XMLS_ERR_ATTRIBUTE_ESCAPE_UNKNOWN;
            i = j + 1;
        } else {
            ++i;
        }
        if (a.value_length == kMaxValue)
            return XMLS_ERR_ATTRIBUTE_TOO_LONG;
        a.value[a.value_length++] = c;
    }
    a.value[a.value_length] = '\0';
    return 0;
}

} // namespace

struct XMLS_parser_s {
    void *user_data;
    XMLS_start_fn_t start;
    XMLS_end_fn_t end;
    XMLS_data_fn_t data;

    const char *buffer; /* the current piece */
    int length;
    int position;

    bool in_markup;
    int error;
    int mark_line, mark_column; /* where the item (or entity) being read began */
    int line, column;
    int bytes_read;

    Element *top;
    bool had_root;
    Element *spare; /* closed records, kept for the next elements */

    char *token; /* item or data crossing a piece boundary, or data with entities replaced */
    int token_length;
    int token_capacity;

    int run_start, run_end; /* data in the current piece not yet handed on */

    char entity[kMaxEntity + 1];
    int entity_fill; /* -1: no entity being read */
    int entity_line, entity_column;

    bool first_buffer;

    /* ---- errors and stepping ------------------------------------------------------------- */

    void fail(int code)
    {
        if (error == 0)
            error = code;
    }

    /* Steps over the bytes up to position q of the piece. */
    void step_to(int q)
    {
        const int p = position;
        bytes_read += q - p;
        const int high = q < length ? q : length - 1;
        int newlines = 0, last = -1;
        for (int k = p + 1; k <= high;) {
            const void *hit = std::memchr(buffer + k, '\n', size_t(high - k + 1));
            if (!hit)
                break;
            last = int(static_cast<const char *>(hit) - buffer);
            ++newlines;
            k = last + 1;
        }
        if (newlines > 0) {
            line += newlines;
            column = q - last;
        } else {
            column += q - p;
        }
        position = q;
    }

    /* ---- the token buffer -------------------------------------------------------------- */

    void token_append(const char *s, int n)
    {
        if (n <= 0)
            return;
        if (int64_t(token_length) + n + 2 > token_capacity) {
            int64_t wanted = token_capacity > 0 ? token_capacity : kFirstTokenSize;
            while (wanted < int64_t(token_length) + n + 2)
                wanted *= 2;
            if (wanted > INT_MAX / 2)
                KV_RAISE(SM_ERR_NO_MEMORY, "XML item or text longer than %d bytes", INT_MAX / 4);
            token = static_cast<char *>(SM_realloc(token, int(wanted)));
            token_capacity = int(wanted);
        }
        std::memcpy(token + token_length, s, size_t(n));
        token_length += n;
    }

    /* ---- elements -------------------------------------------------------------------------- */

    void push_element(const char *name, int n)
    {
        Element *e = spare;
        if (e)
            spare = e->parent;
        else
            e = static_cast<Element *>(SM_alloc(sizeof(Element)));
        std::memcpy(e->name, name, size_t(n));
        e->name[n] = '\0';
        for (char *&a : e->attributes)
            a = nullptr;
        e->parent = top;
        top = e;
        had_root = true;
    }

    void close_element()
    {
        Element *e = top;
        for (char *&a : e->attributes) {
            if (a)
                SM_free(a);
            a = nullptr;
        }
        top = e->parent;
        e->parent = spare;
        spare = e;
    }

    /* ---- character data ---------------------------------------------------------------------- */

    void add_data(int p, int q)
    {
        if (token_length > 0)
            token_append(buffer + p, q - p);
        else if (run_end > run_start)
            run_end = q;
        else
            run_start = p, run_end = q;
    }

    void add_data_char(char c)
    {
        if (run_end > run_start) {
            token_append(buffer + run_start, run_end - run_start);
            run_start = run_end = 0;
        }
        token_append(&c, 1);
    }

    void flush_data()
    {
        const bool in_token = token_length > 0;
        const char *text = in_token ? token : buffer + run_start;
        const int n = in_token ? token_length : run_end - run_start;
        token_length = 0;
        run_start = run_end = 0;
        if (n > 0 && top && data && error == 0)
            data(user_data, text, n);
    }

    void entity_error(int code)
    {
        mark_line = entity_line;
        mark_column = entity_column;
        fail(code);
    }

    /* Goes on with the entity being read; false when it ended in an error or the piece ended. */
    bool continue_entity()
    {
        while (position < length) {
            const char c = buffer[position];
            if (c == ';') {
                step_to(position + 1);
                const char value = entity_value(entity, entity_fill);
                entity_fill = -1;
                if (value == 0) {
                    entity_error(XMLS_ERR_ESCAPE_UNKNOWN);
                    return false;
                }
                add_data_char(value);
                return true;
            }
            if (c == '<') {
                entity_error(XMLS_ERR_ESCAPE_UNTERMINATED);
                return false;
            }
            if (entity_fill >= kMaxEntity) {
                entity_error(XMLS_ERR_ESCAPE_TOO_LONG);
                return false;
            }
            entity[entity_fill++] = c;
            step_to(position + 1);
        }
        return false;
    }

    void read_data()
    {
        for (;;) {
            if (entity_fill >= 0 && !continue_entity()) {
                if (error == 0)
                    flush_data();
                return;
            }
            const int p = position;
            int q = p;
            while (q < length && buffer[q] != '<' && buffer[q] != '&')
                ++q;
            if (q > p) {
                add_data(p, q);
                step_to(q);
            }
            if (q == length) {
                flush_data();
                return;
            }
            if (buffer[q] == '<') {
                flush_data();
                mark_line = line;
                mark_column = column;
                in_markup = true;
                return;
            }
            entity_line = line;
            entity_column = column;
            entity[0] = '&';
            entity_fill = 1;
            step_to(q + 1);
        }
    }

    /* ---- markup ---------------------------------------------------------------------------- */

    static bool incomplete_comment(const char *t, int n)
    {
        return n >= 4 && std::memcmp(t, "<!--", 4) == 0 &&
               (n < 7 || std::memcmp(t + n - 3, "-->", 3) != 0);
    }

    void read_markup()
    {
        int start = position, scan = position;
        for (;;) {
            const void *hit = std::memchr(buffer + scan, '>', size_t(length - scan));
            if (!hit) {
                token_append(buffer + start, length - start);
                step_to(length);
                return;
            }
            const int end = int(static_cast<const char *>(hit) - buffer) + 1;
            if (token_length > 0) {
                token_append(buffer + start, end - start);
                start = end;
            }
            const char *t = token_length > 0 ? token : buffer + start;
            const int n = token_length > 0 ? token_length : end - start;
            scan = end;
            if (incomplete_comment(t, n))
                continue;
            step_to(end);
            item(t, n);
            in_markup = false;
            token_length = 0;
            return;
        }
    }

    /* A complete markup item t[0..n): t[0] is '<' and t[n - 1] its only '>'. */
    void item(const char *t, int n)
    {
        if (n >= 4 && std::memcmp(t, "<!--", 4) == 0)
            return;
        if (n >= 2 && t[1] == '?')
            header(t, n);
        else if (n >= 2 && t[1] == '/')
            end_tag(t, n);
        else
            start_tag(t, n);
    }

    void header(const char *t, int n)
    {
        if (n < 7 || t[n - 2] != '?') {
            fail(XMLS_ERR_HEADER_UNTERMINATED);
            return;
        }
        const int close = n - 2;
        if (std::memcmp(t + 2, "xml", 3) != 0 || (!is_space(t[5]) && close != 5)) {
            fail(XMLS_ERR_HEADER_NOT_XML);
            return;
        }
        bool version = false;
        int i = 5;
        for (;;) {
            const int before = i;
            i = skip_space(t, i, close);
            if (i == close)
                break;
            if (i == before && before != 5) {
                fail(XMLS_ERR_HEADER_ATTRIBUTE); /* attributes run together */
                return;
            }
            Attribute a;
            if (int code = read_attribute(t, n, i, a)) {
                fail(code);
                return;
            }
            if (std::strcmp(a.name, "version") == 0) {
                if (std::strcmp(a.value, "1.0") != 0) {
                    fail(XMLS_ERR_HEADER_VERSION);
                    return;
                }
                version = true;
            } else if (std::strcmp(a.name, "encoding") == 0) {
                if (std::strcmp(a.value, "UTF-8") != 0) {
                    fail(XMLS_ERR_HEADER_ENCODING);
                    return;
                }
            } else if (std::strcmp(a.name, "standalone") == 0) {
                if (std::strcmp(a.value, "yes") != 0) {
                    fail(XMLS_ERR_HEADER_STANDALONE);
                    return;
                }
            } else {
                fail(XMLS_ERR_HEADER_ATTRIBUTE);
                return;
            }
        }
        if (!version)
            fail(XMLS_ERR_HEADER_NO_VERSION);
    }

    void end_tag(const char *t, int n)
    {
        const int last = n - 1;
        int i = 2;
        while (i < last && !is_space(t[i]))
            ++i;
        const int name_length = i - 2;
        i = skip_space(t, i, last);
        if (name_length > kMaxName || i != last) {
            fail(XMLS_ERR_END_TAG_CONTENT);
            return;
        }
        if (!top) {
            fail(XMLS_ERR_TOO_MANY_CLOSES);
            return;
        }
        if (std::strlen(top->name) != size_t(name_length) ||
            std::memcmp(top->name, t + 2, size_t(name_length)) != 0) {
            fail(XMLS_ERR_MISMATCHED_TAG);
            return;
        }
        if (end)
            end(user_data, top->name);
        close_element();
    }

    void start_tag(const char *t, int n)
    {
        const int last = n - 1;
        int i = 1;
        while (i < last && !is_space(t[i]) && t[i] != '/')
            ++i;
        if (!valid_name(t + 1, i - 1)) {
            fail(XMLS_ERR_BAD_TAG_NAME);
            return;
        }
        if (!top && had_root) {
            fail(XMLS_ERR_SECOND_ROOT);
            return;
        }
        push_element(t + 1, i - 1);
        Element *e = top;
        int count = 0;
        for (;;) {
            const int before = i;
            i = skip_space(t, i, last);
            if (i == last) {
                if (start)
                    start(user_data, e->name, const_cast<const char **>(e->attributes));
                return;
            }
            if (t[i] == '/') {
                if (i + 1 != last) {
                    fail(XMLS_ERR_START_TAG_CONTENT);
                    return;
                }
                if (start)
                    start(user_data, e->name, const_cast<const char **>(e->attributes));
                if (error == 0 && end)
                    end(user_data, e->name);
                close_element();
                return;
            }
            if (i == before) {
                fail(XMLS_ERR_START_TAG_CONTENT); /* an attribute not set apart by white space */
                return;
            }
            if (count == kMaxAttributes) {
                fail(XMLS_ERR_TOO_MANY_ATTRIBUTES);
                return;
            }
            Attribute a;
            if (int code = read_attribute(t, n, i, a)) {
                fail(code);
                return;
            }
            e->attributes[2 * count] = SM_string_ncopy(a.name, a.name_length);
            e->attributes[2 * count + 1] = SM_string_ncopy(a.value, a.value_length);
            ++count;
        }
    }
};

extern "C" {

KV_API XMLS_parser_t XMLS_new_parser(void)
{
    auto *p = static_cast<XMLS_parser_t>(SM_alloc(sizeof(XMLS_parser_s)));
    if (!p)
        return nullptr;
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    p->in_markup = true;
    p->mark_line = p->mark_column = 1;
    p->line = p->column = 1;
    p->entity_fill = -1;
    p->first_buffer = true;
    p->token = static_cast<char *>(SM_alloc(kFirstTokenSize));
    p->token_capacity = kFirstTokenSize;
    return p;
}

KV_API void XMLS_delete_parser(XMLS_parser_t parser)
{
    if (!parser)
        return;
    while (parser->top)
        parser->close_element();
    while (Element *e = parser->spare) {
        parser->spare = e->parent;
        SM_free(e);
    }
    if (parser->token)
        SM_free(parser->token);
    SM_free(parser);
}

KV_API void XMLS_parser_set_user_data(XMLS_parser_t parser, void *data)
{
    parser->user_data = data;
}

KV_API void XMLS_parser_set_element_handler(XMLS_parser_t parser, XMLS_start_fn_t start,
                                            XMLS_end_fn_t end)
{
    parser->start = start;
    parser->end = end;
}

KV_API void XMLS_parser_set_data_handler(XMLS_parser_t parser, XMLS_data_fn_t data)
{
    parser->data = data;
}

KV_API bool XMLS_parse(XMLS_parser_t p, const char *buffer, int length, int final)
{
    p->buffer = buffer;
    p->length = length;
    p->position = 0;
    p->run_start = p->run_end = 0;
    if (p->error != 0) {
        p->error = XMLS_ERR_ALREADY_FAILED;
        return false;
    }
    if (length == 0 && !final) {
        p->fail(XMLS_ERR_ZERO_LENGTH);
        return false;
    }
    if (length < 0) {
        p->fail(XMLS_ERR_NEGATIVE_LENGTH);
        return false;
    }
    if (p->first_buffer && length > 0) {
        p->first_buffer = false;
        if (buffer[0] != '<') {
            p->fail(XMLS_ERR_FIRST_NOT_LT);
            return false;
        }
    }
    if (length > 0 && buffer[0] == '\n') {
        ++p->line;
        p->column = 0;
    }
    while (p->error == 0 && p->position < length) {
        if (p->in_markup)
            p->read_markup();
        else
            p->read_data();
    }
    if (final && p->error == 0) {
        if (p->in_markup)
            p->fail(XMLS_ERR_FINISHED_IN_MARKUP);
        else if (p->top)
            p->fail(XMLS_ERR_ROOT_NOT_CLOSED);
        else if (!p->had_root)
            p->fail(XMLS_ERR_NO_ROOT);
    }
    p->buffer = nullptr;
    return p->error == 0;
}

KV_API int XMLS_parser_error_code(XMLS_parser_t parser) { return parser->error; }

KV_API const char *XMLS_parser_error_text(int code)
{
    if (code < XMLS_ERR_OK || code > XMLS_ERR_ALREADY_FAILED)
        return "Bad error code.\n";
    return kTexts[code - XMLS_ERR_OK];
}

KV_API int XMLS_parser_line(XMLS_parser_t parser) { return parser->mark_line; }
KV_API int XMLS_parser_column(XMLS_parser_t parser) { return parser->mark_column; }
KV_API int XMLS_parser_bytes_read(XMLS_parser_t parser) { return parser->bytes_read; }

} // extern "C"
