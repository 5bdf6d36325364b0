/*
 * Socket layer over BSD sockets.
 *
 * One thin function per socket call, so that programs built on the library reach sockets
 * through one module. Each passes its arguments to the platform call and returns the result
 * unchanged. Callers written for the sockets of the original platform read failures as socket
 * error codes (10004 "interrupted" ... 11004 "no data record"); so every failing call records
 * the code that corresponds to errno (or to h_errno for host look-ups), and tc_errtxt and
 * tc_wsa_strerror give the texts of those codes. A system error without such a code is kept as
 * its own number, whose text is the C run-time's.
 *
 * Sending never raises SIGPIPE: a send on a connection that is shut down or closed by the peer
 * fails with code 10058 ("Socket has been shut down") as the original platform reports it,
 * instead of ending the process.
 *
 * State: the code of the last failure and the host name, asked of the platform once it is
 * known. Nothing here raises an error.
 */
#include "foundation/tc_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

struct CodeText {
    int code;
    const char *text;
};

constexpr CodeText kTexts[] = {
    {10004, "Winsock call interrupted."},
    {10009, "Bad file in call to Winsock."},
    {10013, "Bad access in call to Winsock."},
    {10014, "Bad argument in call to Winsock."},
    {10022, "Invalid call to Winsock."},
    {10024, "Out of file descriptors in call to Winsock."},
    {10035, "Winsock call would block."},
    {10036, "Blocking call to Winsock in progress."},
    {10037, "Winsock call already?"},
    {10038, "Descriptor is not a socket."},
    {10039, "Need destination address in call to Winsock."},
    {10040, "Bad message size in call to Winsock."},
    {10041, "Bad protocall in call to Winsock."},
    {10042, "No such protocall option in call to Winsock."},
    {10043, "Protocol is unsupported in call to Winsock."},
    {10044, "Socket is unsupported by Winsock."},
    {10045, "Operation not supported in call to Winsock."},
    {10046, "Address family not supported this protocol in Winsock."},
    {10048, "Address already in use in call to Winsock."},
    {10049, "Address not available in call to Winsock."},
    {10050, "Network subsystem has failed in call to Winsock."},
    {10051, "Network is unreachable in call to Winsock."},
    {10052, "Network has been reset in call to Winsock."},
    {10053, "Connection was apported in call to Winsock."},
    {10054, "Connection was reset in call to Winsock."},
    {10055, "No buffer space is available in call to Winsock."},
    {10056, "Socket is already connected in call to Winsock."},
    {10057, "Socket is not connected in call to Winsock."},
    {10058, "Socket has been shut down in call to Winsock."},
    {10059, "Too many references in call to Winsock."},
    {10060, "Timed out in call to Winsock."},
    {10061, "Connection refused"},
    {10062, "Loop in call to Winsock."},
    {10063, "Name too long in call to Winsock."},
    {10064, "Host is down in call to Winsock."},
    {10065, "Host is unreachable in call to Winsock."},
    {10066, "Not empty in call to Winsock."},
    {10067, "Proclim? in call to Winsock."},
    {10068, "Users? in call to Winsock."},
    {10069, "Bad quote? in call to Winsock."},
    {10070, "Something is stale in call to Winsock."},
    {10071, "Remote error in call to Winsock."},
    {10091, "Winsock library is not yet ready for use."},
    {10092, "Winsock version not supported."},
    {10093, "Winsock library has not been initalized before use."},
    {10101, "Disconnected in call to Winsock."},
    {11001, "Host not found."},
    {11002, "Host not found, try again."},
    {11003, "Unrecoverable error in call to nameserver."},
    {11004, "No data record of requested type."},
};

struct ErrnoCode {
    int error_number;
    int code;
};

/* System error numbers and the socket error codes that stand for them. */
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},         {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},        {EMFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},   {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},   {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},    {ENOBUFS, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},      {ESHUTDOWN, 10058},
    {EPIPE, 10058},           {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},         {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},        {ESTALE, 10070},
    {EREMOTE, 10071},
};

/* Host look-up failures (h_errno) and their codes. */
constexpr ErrnoCode kHostCodes[] = {
    {HOST_NOT_FOUND, 11001}, {TRY_AGAIN, 11002}, {NO_RECOVERY, 11003}, {NO_DATA, 11004}};

constexpr int kNoDataCode = 11004;

struct TcState {
    int last_error;
    char hostname[TC_HOSTNAME_SIZE];
    tc__hostname_query_fn query_hostname;
};
TcState tc;

/* Records the code of a failure with the given system error number. */
void fail_with_errno(int error_number) { tc.last_error = tc__code_of_errno(error_number); }

/* Passes a result through, recording errno's code when it reports a failure (-1). */
int checked(int result)
{
    if (result == -1)
        fail_with_errno(errno);
    return result;
}

/* Records the code of a failed host look-up. */
void fail_lookup()
{
    if (h_errno == NETDB_INTERNAL) {
        fail_with_errno(errno);
        return;
    }
    tc.last_error = kNoDataCode;
    for (const ErrnoCode &c : kHostCodes)
        if (c.error_number == h_errno)
            tc.last_error = c.code;
}

int platform_hostname(char *buffer, size_t size) { return gethostname(buffer, size); }

} // namespace

/* ---- internal interface ------------------------------------------------------------------ */

int tc__last_error() { return tc.last_error; }

int tc__code_of_errno(int error_number)
{
    for (const ErrnoCode &c : kErrnoCodes)
        if (c.error_number == error_number)
            return c.code;
    return error_number;
}

void tc__set_hostname_query(tc__hostname_query_fn query)
{
    tc.query_hostname = query;
    tc.hostname[0] = '\0';
}

/* ---- exported interface ------------------------------------------------------------------ */

extern "C" {

/* Starts the socket layer; 0 when sockets can be used. BSD sockets need no start-up, so this
   always succeeds. */
KV_API int tc_init(void) { return 0; }

KV_API int tc_socket(int domain, int type, int protocol)
{
    return checked(socket(domain, type, protocol));
}

KV_API int tc_bind(int socket, const struct sockaddr *address, int length)
{
    return checked(bind(socket, address, socklen_t(length)));
}

KV_API int tc_listen(int socket, int backlog) { return checked(listen(socket, backlog)); }

KV_API int tc_accept(int socket, struct sockaddr *address, int *length)
{
    socklen_t n = length ? socklen_t(*length) : 0;
    int result = checked(accept(socket, address, length ? &n : nullptr));
    if (result != -1 && length)
        *length = int(n);
    return result;
}

KV_API int tc_connect(int socket, const struct sockaddr *address, int length)
{
    return checked(connect(socket, address, socklen_t(length)));
}

KV_API int tc_send(int socket, const void *buffer, int length, int flags)
{
    return checked(int(send(socket, buffer, size_t(length), flags | MSG_NOSIGNAL)));
}

KV_API int tc_recv(int socket, void *buffer, int length, int flags)
{
    return checked(int(recv(socket, buffer, size_t(length), flags)));
}

KV_API int tc_shutdown(int socket, int how) { return checked(shutdown(socket, how)); }

KV_API int tc_close(int socket) { return checked(close(socket)); }

KV_API int tc_select(int n, fd_set *read_set, fd_set *write_set, fd_set *error_set,
                     struct timeval *timeout)
{
    return checked(select(n, read_set, write_set, error_set, timeout));
}

KV_API int tc_setsockopt(int socket, int level, int name, const void *value, int length)
{
    return checked(setsockopt(socket, level, name, value, socklen_t(length)));
}

KV_API int tc_getsockname(int socket, struct sockaddr *address, int *length)
{
    socklen_t n = length ? socklen_t(*length) : 0;
    int result = checked(getsockname(socket, address, length ? &n : nullptr));
    if (result != -1 && length)
        *length = int(n);
    return result;
}

KV_API struct hostent *tc_gethostbyname(const char *name)
{
    struct hostent *entry = gethostbyname(name);
    if (!entry)
        fail_lookup();
    return entry;
}

KV_API struct hostent *tc_gethostbyaddr(const char *address, int length, int type)
{
    struct hostent *entry = gethostbyaddr(address, socklen_t(length), type);
    if (!entry)
        fail_lookup();
    return entry;
}

KV_API struct servent *tc_getservbyname(const char *name, const char *protocol)
{
    struct servent *entry = getservbyname(name, protocol);
    if (!entry)
        tc.last_error = kNoDataCode;
    return entry;
}

KV_API char *tc_inet_ntoa(struct in_addr address) { return inet_ntoa(address); }

KV_API uint32_t tc_htonl(uint32_t value) { return htonl(value); }
KV_API uint16_t tc_htons(uint16_t value) { return htons(value); }
KV_API uint32_t tc_ntohl(uint32_t value) { return ntohl(value); }
KV_API uint16_t tc_ntohs(uint16_t value) { return ntohs(value); }

/* The host name; asked of the platform until a name is known, then kept. Empty when the
   platform cannot tell it. */
KV_API const char *tc_gethostname(void)
{
    if (tc.hostname[0] == '\0') {
        tc__hostname_query_fn query = tc.query_hostname ? tc.query_hostname : platform_hostname;
        if (query(tc.hostname, sizeof tc.hostname) != 0)
            tc.hostname[0] = '\0';
        tc.hostname[sizeof tc.hostname - 1] = '\0';
    }
    return tc.hostname;
}

KV_API void tc_nerr(const char *prefix) { std::perror(prefix); }

KV_API const char *tc_errtxt(void) { return tc_wsa_strerror(tc.last_error); }

KV_API int tc_vendor(void) { return TC_VENDOR; }

/* The text of a socket error code; any other number gives the C run-time's text of it. */
KV_API const char *tc_wsa_strerror(int code)
{
    for (const CodeText &t : kTexts)
        if (t.code == code)
            return t.text;
    return std::strerror(code);
}

} // extern "C"
