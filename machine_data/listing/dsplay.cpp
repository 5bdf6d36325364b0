/*
 * Summary menu and output devices of the summary listing.
 *
 * dsplay_ asks for the device (print queue, terminal or file), opens it once, and shows the
 * summary menu until the operator returns; every section chosen is appended to the same print
 * job or file, each on a new page. The device stays open across sections and is closed on
 * RETURN TO MAIN MENU. A print queue that cannot be opened returns to the edit menu at once. A
 * listing file that cannot be opened is reported by ppopen_ and its name is asked again: the
 * device and C(2) go back to what they were before the device menu until a file opens, so a name
 * that failed is never kept, and an empty answer goes on with the device chosen before. A name
 * typed that the file layer refuses, or that ends in '/', is refused where it is typed, with the
 * rule it breaks, and asked again, as the other file name prompts do.
 *
 * The machine data files of the session (the MDFA it saves to, and the MDFA or MDF it was loaded
 * from, also after it was given a new name) are never a listing file: the listing would replace
 * one, and leaving without saving would then leave no machine data at all. A name that reaches
 * one, by any path or link, is refused before anything is opened, with the reason, and asked
 * again as a file that cannot be opened. Two names are one file when the file layer takes them
 * to the same device and inode; a file that does not exist yet is no file of the session.
 *
 * The print queue's channel lives in I(751) while the queue is open, where the line writers find
 * it; I(751) is machine data that a save stores, so the value it held before the open is put
 * back when the queue is closed or fails to open: printing leaves the data as they were. A
 * session that ends while the queue is open (end of input, an interrupt, termination or hang-up
 * request at a prompt) closes it first, as RETURN TO MAIN MENU does: the listing is handed to the
 * print queue, or the screen names where it is kept, never left behind without a word.
 *
 * The menus are tables; each item runs a fixed list of section printers.
 */
#include "machine_data/listing/dsplay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "machine_data/listing/lpc.h"
#include "machine_data/listing/ppio.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using Section = void (*)();

constexpr int kWidth = 50;
constexpr int kItems = 13;
constexpr int kReturn = 13;

struct Item {
    std::string_view text;
    Section sections[21];
};

/* Item 0 is the title. Section lists end at the first null. */
constexpr Item kMenu[kItems + 1] = {
    {"  ZARV SUMMARY DISPLAY OPTIONS", {}},
    {"COMPLETE MDF SUMMARY",
     {dshead_, dsffil_, dsgcod_, dsmcod_, dsctcm_, dsdlay_, dsfeed_, dsfixt_, dslimt_, dspall_,
      dsrntm_, dsspcd_, dsspin_, dsthrd_, dstool_, dsmot_, dsrot_, dscyc_, dscomm_, dsuser_,
      dsudt_}},
    {"HEADER INFORMATION", {dshead_}},
    {"WORD ADDRESS FORMATS", {dsffil_}},
    {"G CODE SUMMARY", {dsgcod_}},
    {"M CODE SUMMARY", {dsmcod_}},
    {"MACHINE/CONTROL LIMITS",
     {dsctcm_, dsdlay_, dsfeed_, dsfixt_, dslimt_, dspall_, dsrntm_, dsspcd_, dsspin_, dsthrd_,
      dstool_}},
    {"MOTION PARAMETERS", {dsmot_}},
    {"ROTATE PARAMETERS", {dsrot_}},
    {"CANNED CYCLE DEFINITIONS", {dscyc_}},
    {"COMMAND FORMATS", {dscomm_}},
    {"USERCM FORMATS", {dsuser_}},
    {"USER DEFINED TEXT OUTPUT", {dsudt_}},
    {"RETURN TO MAIN MENU", {}},
};

constexpr std::string_view kDeviceTitle = "     LISTING OUTPUT DEVICE";
constexpr std::string_view kDeviceItems[2] = {"LINEPRINTER", "TERMINAL"};
constexpr std::string_view kFilePrefix = "FILE = ";
constexpr std::string_view kFileQuestion = "FILE NAME FOR ZARV SUMMARY";

void put(char *field, std::string_view text)
{
    std::memset(field, ' ', kWidth);
    std::memcpy(field, text.data(), text.size() < kWidth ? text.size() : kWidth);
}

/* C(2) from its first NUL on is made blank; the listing file name is C(2) less trailing
   blanks. */
void set_listing_name()
{
    const md::Field name = md::C(kListingFile);
    if (char *nul = static_cast<char *>(std::memchr(name.p, '\0', static_cast<size_t>(name.w))))
        std::memset(nul, ' ', static_cast<size_t>(name.p + name.w - nul));
    const std::string_view t = name.trimmed();
    CMSG &out = filenm_.listing_name;
    std::memset(out.text, ' ', sizeof out.text);
    const size_t n = t.size() < CMSG_L_SPEC ? t.size() : CMSG_L_SPEC;
    std::memcpy(out.text, t.data(), n);
    out.text[n] = '\0';
    out.count = static_cast<uint32_t>(n);
}

int32_t &listing_channel() { return iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1]; }

/* The device menu's choice as it was: I(1027) and C(2) when the device menu was last shown, to
   which a listing file that cannot be opened goes back. Taken by the next open of the device. */
struct DeviceState {
    bool chosen = false;
    int32_t device = 0;
    std::string name;
};
DeviceState st;

/* While the print queue is open: what I(751) held before its channel took it, and the end of
   the session that the queue's own end replaced. */
struct PrintQueueState {
    int32_t held_channel_entry = 0;
    console_end_fn_t session_end = nullptr;
};
PrintQueueState printing;

/* The session ends while the print queue is open (end of input, a stop request at a prompt): the
   job is closed first, as RETURN TO MAIN MENU closes it, so that the listing is handed to the
   print queue, or the screen names where it is kept; then the session's own end. */
void end_while_printing(int signal)
{
    const console_end_fn_t end = printing.session_end;
    summary::close_device(1);
    end(signal);
}

/* Whether a listing file name typed is refused, with the rule it breaks: a name too long for its
   line, a name ending in '/', a name the file layer refuses as the listing's file (as the open
   takes it: up to a NUL, without trailing blanks). A blank answer is no name and never refused. */
bool listing_name_refused(const std::string &answer)
{
    if (console_name_refused())
        return true;
    std::string_view name(answer.data(), std::min(answer.find('\0'), answer.size()));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return !name.empty() &&
           (md::no_file_name_refused(name) || md::name_refused(name, PPIO_TEXT_TYPE));
}

/* Asks for the listing file name until one is not refused; the answer in the width of C(2),
   blank-padded. */
std::string ask_listing_name()
{
    std::string answer(static_cast<size_t>(md::C(kListingFile).w), ' ');
    const char current[1] = {' '};
    const int pw = static_cast<int>(kFileQuestion.size()), cw = 1,
              aw = static_cast<int>(answer.size());
    do
        evdcb_(kFileQuestion.data(), current, answer.data(), &pw, &cw, &aw);
    while (listing_name_refused(answer));
    return answer;
}

/* The device and inode of the file that a name reaches when the file layer opens it as a file of
   the type (its prefix and extension rules, links followed); false when it reaches none. */
bool file_identity(std::string_view name, int type, struct stat &id)
{
    const std::string path = md::layer_path(name, type);
    return !path.empty() && ::stat(path.c_str(), &id) == 0;
}

/* True when the listing file name reaches a machine data file of the session: the MDFA it
   saves to, the MDF it works on, or the file it was loaded from (which a new name for the
   session leaves holding the data as they were read). */
bool is_session_file(const CMSG &listing)
{
    struct stat target {};
    if (!file_identity(std::string_view(listing.text, std::min<size_t>(listing.count, CMSG_L_SPEC)),
                       PPIO_TEXT_TYPE, target))
        return false;
    const struct {
        std::string name;
        int type;
    } session[] = {{md::ascii_name(), FM_TYPE_TEXT},
                   {md::binary_name(), FM_TYPE_MDF},
                   {md::loaded_file().name, md::loaded_file().type}};
    for (const auto &f : session) {
        struct stat id {};
        if (file_identity(f.name, f.type, id) && id.st_dev == target.st_dev &&
            id.st_ino == target.st_ino)
            return true;
    }
    return false;
}

/* Opens the listing file named by C(2) on the listing channel; false when it cannot be opened
   (ppopen_ has reported why) or when it is the session's machine data file (refused here, with
   the reason, before anything is opened). */
bool open_listing_file()
{
    set_listing_name();
    const CMSG &name = filenm_.listing_name;
    if (is_session_file(name)) {
        std::printf("**%s**\n**MACHINE DATA FILE BEING EDITED, CANNOT BE USED FOR THE LISTING**\n",
                    console_printable(std::string_view(name.text, name.count)).c_str());
        return false;
    }
    const int32_t mode = 1, type = 0;
    int32_t status = 0;
    ppopen_(&mode, &filenm_.listing_name, &listing_channel(), &status, &type);
    return listing_channel() >= 0;
}

} // namespace

namespace ds {

void print_item(int item)
{
    if (item < 1 || item >= kReturn)
        return;
    for (Section s : kMenu[item].sections) {
        if (!s)
            break;
        s();
    }
}

} // namespace ds

extern "C" {

void dslpt_(void)
{
    const md::Field name = md::C(kListingFile);
    /* The name as it may be shown: a name loaded from a file may hold any bytes. Its escapes are
       shown whole: the items widen to a name they make longer than its item. */
    const int name_columns = static_cast<int>(kWidth - kFilePrefix.size());
    const std::string file = std::string(kFilePrefix) + console_printable_field(name.view(), name_columns);
    const int width = std::max(kWidth, static_cast<int>(file.size()));
    std::string table(static_cast<size_t>(4 * width), ' ');
    const std::string_view texts[4] = {kDeviceTitle, kDeviceItems[0], kDeviceItems[1], file};
    for (size_t i = 0; i < 4; ++i)
        table.replace(i * static_cast<size_t>(width), texts[i].size(), texts[i]);

    const int n = 3, clear = 1;
    const int def = md::I(kSummaryDevice);
    st = {true, def, std::string(name.view())};
    int sel = 0;
    es_(&n, table.data(), &def, &clear, &sel, &width);
    if (sel == 1 || sel == 2)
        md::I(kSummaryDevice) = sel;
    else if (sel == 3) {
        name.set(ask_listing_name());
        if (!name.blank())
            md::I(kSummaryDevice) = 3;
    }
}

void dsplay_(void)
{
    /* 1. The device. */
    dslpt_();

    /* 2. Open it. */
    const int32_t device = summary::open_device();
    if (device < 0)
        return;

    /* 3. The summary menu until RETURN TO MAIN MENU. */
    char table[(kItems + 1) * kWidth];
    for (int i = 0; i <= kItems; ++i)
        put(table + i * kWidth, kMenu[i].text);
    const int n = kItems, def = kReturn, clear = 0, width = kWidth;
    for (;;) {
        int sel = 0;
        es_(&n, table, &def, &clear, &sel, &width);
        if (sel == kReturn)
            break;
        ds::print_item(sel);
    }

    /* 4. Close the device. */
    summary::close_device(device);
}

} // extern "C"

int32_t summary::open_device()
{
    /* Without the device menu before it, the choice as it was is the one at hand. */
    if (!st.chosen)
        st = {true, md::I(kSummaryDevice), std::string(md::C(kListingFile).view())};
    st.chosen = false;
    for (;;) {
        const int32_t device = md::I(kSummaryDevice);
        if (device == 1) {
            int32_t flag = 0;
            const md::Field printer = md::C(kPrinterVariable);
            printing.held_channel_entry = md::I(kPrintQueueChannel);
            lpcopn_(&md::I(kPrintQueueChannel), printer.p, &flag, printer.w);
            if (flag == 2) {
                md::I(kPrintQueueChannel) = printing.held_channel_entry;
                std::fputs("UNABLE TO OPEN PRINT DEVICE\n", stdout);
                return -1;
            }
            printing.session_end = console_set_end_of_input(end_while_printing);
        } else if (device == 3 && !open_listing_file()) {
            /* The choice as it was, then the name again: another name, or an empty answer for
               the device chosen before. */
            md::I(kSummaryDevice) = st.device;
            md::C(kListingFile).set(st.name);
            std::string answer = ask_listing_name();
            if (!md::Field{answer.data(), static_cast<int>(answer.size())}.blank()) {
                md::C(kListingFile).set(answer);
                md::I(kSummaryDevice) = 3;
            }
            continue;
        }
        return device;
    }
}

void summary::close_device(int32_t device)
{
    if (device == 1) {
        if (printing.session_end) {
            console_set_end_of_input(printing.session_end);
            printing.session_end = nullptr;
        }
        lpccls_(&md::I(kPrintQueueChannel));
        md::I(kPrintQueueChannel) = printing.held_channel_entry;
    } else if (device == 3) {
        ppclos_(&listing_channel());
    }
}
