/*
 * The session's file names and the temporary binary machine data file (see mdftemp.h).
 */
#include "machine_data/model/mdftemp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <torvo/env.h>
#include <torvo/ud.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"

namespace {

struct Refusal {
    int reason;
    const char *text;
};

/* What the screen says of each rule of the file layer that a name breaks. */
constexpr Refusal kRefusals[] = {
    {UD_REFUSED_NO_NAME, "NO FILE NAME"},
    {UD_REFUSED_CHARACTER, "CHARACTER NOT ALLOWED IN A FILE NAME"},
    {UD_REFUSED_WILDCARD, "WILDCARD NOT ALLOWED IN A FILE NAME"},
    {UD_REFUSED_PART_LENGTH, "NAME PART LONGER THAN 30 CHARACTERS"},
    {UD_REFUSED_EMPTY_PART, "NAME ENDS IN AN EMPTY PART"},
    {UD_REFUSED_LENGTH, "FILE NAME LONGER THAN 132 CHARACTERS"},
    {UD_REFUSED_EXTENSION, "NAME PART AFTER ITS LAST POINT LONGER THAN 26 CHARACTERS"},
};
constexpr const char *kInvalidName = "INVALID FILE NAME";

/* The temporary files alive now; removed at process exit too, so that an exit from inside a
   dialogue (end of input) leaves none behind. */
struct TempState {
    std::vector<std::string> live;
    bool exit_hook = false;
};
TempState temps;

void remove_live_at_exit()
{
    for (const std::string &name : temps.live)
        ::unlink(name.c_str());
    temps.live.clear();
}

void forget(const std::string &name)
{
    for (size_t i = 0; i < temps.live.size(); ++i)
        if (temps.live[i] == name) {
            temps.live.erase(temps.live.begin() + static_cast<long>(i));
            return;
        }
}

} // namespace

namespace md {

std::string login_name()
{
    CMSG value{};
    int32_t code = 12, status = 0;
    fm1920_(&code, &value, &status);
    std::string name;
    if (status >= 0) {
        uint32_t n = value.count > 16 ? 16 : value.count;
        name.assign(value.text, n);
    }
    for (char &c : name)
        if (static_cast<unsigned char>(c) <= 32)
            c = '_';
    if (name.empty())
        name = "user";
    return name;
}

CMSG to_cmsg(std::string_view text)
{
    CMSG m{};
    size_t n = text.size() > CMSG_L_SPEC ? CMSG_L_SPEC : text.size();
    std::memcpy(m.text, text.data(), n);
    m.text[n] = '\0';
    m.count = static_cast<uint32_t>(n);
    return m;
}

std::string from_cmsg(const CMSG &m)
{
    uint32_t n = m.count > CMSG_L_SPEC ? CMSG_L_SPEC : m.count;
    return std::string(m.text, n);
}

std::string fixed132(std::string_view text)
{
    std::string s(text.substr(0, MD_NAME_LEN));
    s.resize(MD_NAME_LEN, ' ');
    return s;
}

std::string without_blanks(std::string_view text)
{
    std::string s;
    for (char c : text) {
        if (c == '\0')
            break;
        if (c != ' ')
            s += c;
    }
    return s;
}

bool name_refused(std::string_view name, int32_t type)
{
    CMSG m{};
    m.count = static_cast<uint32_t>(name.size());
    std::memcpy(m.text, name.data(), std::min(name.size(), sizeof m.text));
    int reason = UD_REFUSED_UNKNOWN;
    if (udCheckName(&m, type, &reason) >= 0)
        return false;
    const char *why = kInvalidName;
    for (const Refusal &r : kRefusals)
        if (r.reason == reason)
            why = r.text;
    std::printf("**%s**\n**%s, CANNOT BE USED**\n", console_printable(name).c_str(), why);
    return true;
}

size_t find_extension(std::string_view name, bool ascii)
{
    size_t slash = name.rfind('/');
    size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view b = name.substr(base);
    size_t upper = b.find(ascii ? ".MDFA" : ".MDF");
    size_t lower = b.find(ascii ? ".mdfa" : ".mdf");
    size_t at = upper < lower ? upper : lower;
    return at == std::string_view::npos ? at : base + at;
}

std::string ascii_name() { return from_cmsg(imdfcm_.ascii_name); }
std::string binary_name() { return from_cmsg(imdfcm_.binary_name); }

void set_ascii_name(std::string_view name)
{
    imdfcm_.ascii_name = to_cmsg(name);
    std::string f = fixed132(name);
    std::memcpy(cmdfcm_.ascii_name, f.data(), MD_NAME_LEN);
}

void set_binary_name(std::string_view name)
{
    imdfcm_.binary_name = to_cmsg(name);
    std::string f = fixed132(name);
    std::memcpy(cmdfcm_.binary_name, f.data(), MD_NAME_LEN);
}

bool TempMdf::create()
{
    remove();
    CMSG var = to_cmsg("KVII_TMP_DIR");
    CMSG dir{};
    int cap = CMSG_L_SPEC, status = 0;
    env_ftn_translate_variable_(&var, &cap, &dir, &status);
    std::string directory;
    if (status == 0 && dir.count > 0) {
        directory = from_cmsg(dir);
    } else {
        const char *tmpdir = std::getenv("TMPDIR");
        directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
    }
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += login_name() + "_tmpmd_XXXXXX.mdf";
    if (path.size() > CMSG_L_SPEC) {
        failure_ = directory + ": " + std::strerror(ENAMETOOLONG);
        return false;
    }
    std::string buffer = path;
    int fd = mkstemps(buffer.data(), 4); /* O_CREAT|O_EXCL, mode 0600 */
    if (fd < 0) {
        failure_ = directory + ": " + std::strerror(errno);
        return false;
    }
    failure_.clear();
    ::close(fd);
    name_ = buffer;
    made_ = true;
    if (!temps.exit_hook)
        temps.exit_hook = std::atexit(remove_live_at_exit) == 0;
    temps.live.push_back(name_);
    return true;
}

int32_t TempMdf::open_channel()
{
    if (channel_ >= 0)
        return channel_;
    CMSG m = to_cmsg(name_);
    /* Update in place, and never in another machine's format (+100): only this run reads it. */
    int32_t access = FM_UPDATE + 100, type = FM_TYPE_MDF, status = 0;
    fm1000_(&m, &access, &type, &status);
    if (status >= 0) {
        channel_ = status;
        /* The largest buffer a channel takes (16 blocks): half the transfers of the default.
           Should it be refused, the default one serves as well. */
        int32_t blocks = 16, ignored = 0;
        fm1430_(&channel_, &blocks, &ignored);
    }
    return status;
}

int32_t TempMdf::rewind_channel()
{
    int32_t status = 0;
    fm1320_(&channel_, &status);
    return status;
}

void TempMdf::remove()
{
    if (channel_ >= 0) {
        /* Not kept: nothing to commit; the update channel leaves the file for the delete. */
        int32_t discard = 101, ignored = 0;
        fm1400_(&channel_, &discard, &ignored);
        channel_ = -1;
    }
    if (!made_)
        return;
    made_ = false;
    forget(name_);
    CMSG m = to_cmsg(name_);
    int32_t type = FM_TYPE_MDF, status = 0;
    fm1510_(&m, &type, &status);
    if (status < 0)
        ::unlink(name_.c_str()); /* never leave the file behind */
}

} // namespace md
