/*
 * Socket layer: a loopback conversation through the tc_ calls, failures read back as socket
 * error codes and their texts, and the host name kept after the first answer. Only loopback
 * addresses are used.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <torvo/tc.h>

#include "foundation/tc_internal.h"

namespace {

// Runs both ends of a loopback connection through the tc_ calls, and checks the codes and texts
// that failed calls leave behind. No second thread is needed, because the system queues a
// connection on a listening socket before it is accepted. loopback builds the address in network
// byte order, and port 0 lets the system pick a free one, which the tests read back with
// tc_getsockname. After a failed call tc__last_error gives the number and tc_errtxt its text.
sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = tc_htons(port);
    a.sin_addr.s_addr = tc_htonl(INADDR_LOOPBACK);
    return a;
}

/* A listening stream socket on 127.0.0.1 and an ephemeral port. */
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    // Failure is not raised here: the constructor returns early with fd below zero or port still
    // 0, so a test has to check both before it uses the server.
    Listener()
    {
        fd = tc_socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        if (fd < 0 || tc_bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            tc_listen(fd, 4) != 0)
            return;
        sockaddr_in bound{};
        // Passed in as the room available and overwritten with the size of the address, hence a
        // variable and not a constant.
        int length = sizeof bound;
        if (tc_getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) == 0)
            port = tc_ntohs(bound.sin_port);
    }
    ~Listener()
    {
        if (fd >= 0)
            tc_close(fd);
    }
};

TEST(Tc, LoopbackConversation)
{
    ASSERT_EQ(tc_init(), 0);
    Listener server;
    ASSERT_GE(server.fd, 0) << tc_errtxt();
    ASSERT_NE(server.port, 0);

    int client = tc_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    int on = 1;
    EXPECT_EQ(tc_setsockopt(client, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof on), 0);
    sockaddr_in to = loopback(server.port);
    // This completes although accept has not been called yet, because the listening socket queues
    // the connection.
    ASSERT_EQ(tc_connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << tc_errtxt();

    sockaddr_in peer{};
    int peer_length = sizeof peer;
    int served = tc_accept(server.fd, reinterpret_cast<sockaddr *>(&peer), &peer_length);
    ASSERT_GE(served, 0) << tc_errtxt();
    EXPECT_EQ(peer_length, int(sizeof peer));
    EXPECT_STREQ(tc_inet_ntoa(peer.sin_addr), "127.0.0.1");

    const char request[] = "hello over loopback";
    // The size includes the closing NUL, 20 bytes for this text, so the received bytes form a C
    // string that can be compared directly.
    EXPECT_EQ(tc_send(client, request, sizeof request, 0), int(sizeof request));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(served, &readable);
    timeval timeout{5, 0};
    // Waits at most five seconds, so a lost message fails the test instead of hanging it. The
    // first argument is the highest descriptor plus one.
    ASSERT_EQ(tc_select(served + 1, &readable, nullptr, nullptr, &timeout), 1);
    char buffer[64] = {};
    int got = 0;
    // A stream may deliver the message in pieces, so reading continues until all 20 bytes are in.
    // A result of 0 would mean the peer closed early, and also fails.
    while (got < int(sizeof request)) {
        int n = tc_recv(served, buffer + got, int(sizeof buffer) - got, 0);
        ASSERT_GT(n, 0) << tc_errtxt();
        got += n;
    }
    EXPECT_STREQ(buffer, request);

    const char reply[] = "and back";
    EXPECT_EQ(tc_send(served, reply, sizeof reply, 0), int(sizeof reply));
    // Closing the sending direction is what makes the client's receive return 0 and ends the loop
    // below. Without it the loop would wait for more data.
    EXPECT_EQ(tc_shutdown(served, SHUT_WR), 0);
    std::string answer;
    for (;;) {
        int n = tc_recv(client, buffer, sizeof buffer, 0);
        ASSERT_GE(n, 0) << tc_errtxt();
        if (n == 0)
            break;
        answer.append(buffer, size_t(n));
    }
    EXPECT_EQ(answer, std::string(reply, sizeof reply));

    /* Sending on a socket shut down for writing fails instead of ending the process. */
    EXPECT_EQ(tc_send(served, reply, sizeof reply, 0), -1);
    EXPECT_EQ(tc__last_error(), 10058);
    EXPECT_STREQ(tc_errtxt(), "Socket has been shut down in call to Winsock.");

    EXPECT_EQ(tc_close(served), 0);
    EXPECT_EQ(tc_close(client), 0);
}

TEST(Tc, FailuresReadAsSocketErrorCodes)
{
    ASSERT_EQ(tc_init(), 0);
    // A pipe end is a valid descriptor that is not a socket, so the send on it reaches that
    // particular error.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    char byte = 0;

    /* Nothing listens on a port held by a socket that is bound but does not listen; holding
       it keeps tests running beside this one from taking it. */
    int holder = tc_socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = loopback(0), held{};
    int held_length = sizeof held;
    ASSERT_EQ(tc_bind(holder, reinterpret_cast<sockaddr *>(&any), sizeof any), 0) << tc_errtxt();
    ASSERT_EQ(tc_getsockname(holder, reinterpret_cast<sockaddr *>(&held), &held_length), 0);
    int s = tc_socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(tc_ntohs(held.sin_port));
    Listener busy;
    sockaddr_in taken = loopback(busy.port);
    // The cases build on this socket in turn: its bind fails because the port is in use, so it is
    // neither connected nor listening when the receive and accept cases use it.
    int other = tc_socket(AF_INET, SOCK_STREAM, 0);

    struct Case {
        const char *what;
        // The calls are stored and run in the loop below, so the code and text are read straight
        // after the failure they belong to.
        std::function<int()> call;
        int code;
        const char *text;
    };
    const Case cases[] = {
        {"connect to a closed port",
         [&] { return tc_connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to); }, 10061,
         "Connection refused"},
        {"bind to a port in use",
         [&] { return tc_bind(other, reinterpret_cast<sockaddr *>(&taken), sizeof taken); },
         10048, "Address already in use in call to Winsock."},
        {"send on a pipe", [&] { return tc_send(pipe_fds[1], &byte, 1, 0); }, 10038,
         "Descriptor is not a socket."},
        {"recv on a bad descriptor", [&] { return tc_recv(-1, &byte, 1, 0); }, 10009,
         "Bad file in call to Winsock."},
        {"recv on an unconnected socket", [&] { return tc_recv(other, &byte, 1, 0); }, 10057,
         "Socket is not connected in call to Winsock."},
        {"accept on a socket that does not listen",
         [&] { return tc_accept(other, nullptr, nullptr); }, 10022, "Invalid call to Winsock."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(tc__last_error(), c.code);
        EXPECT_STREQ(tc_errtxt(), c.text);
    }

    /* A system error without a socket code keeps its own number and the run-time's text. */
    EXPECT_EQ(tc_socket(AF_INET, SOCK_STREAM, 12345), -1);
    // The unusual protocol number makes the call fail. The two texts are compared with each other,
    // since both the number and its text depend on the system.
    EXPECT_STREQ(tc_errtxt(), tc_wsa_strerror(tc__last_error()));

    tc_close(s);
    tc_close(other);
    tc_close(holder);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST(Tc, ErrorTexts)
{
    struct Row {
        int code;
        const char *text;
    };
    const Row rows[] = {
        {10004, "Winsock call interrupted."},
        {10035, "Winsock call would block."},
        {10061, "Connection refused"},
        {10093, "Winsock library has not been initalized before use."},
        {10101, "Disconnected in call to Winsock."},
        {11001, "Host not found."},
        {11004, "No data record of requested type."},
    };
    for (const Row &r : rows)
        EXPECT_STREQ(tc_wsa_strerror(r.code), r.text) << r.code;
    /* codes without a row: the C run-time's text of the number */
    for (int code : {10047, 10005, 2}) {
        // Copied into a string first, because strerror may reuse its buffer when the function
        // under test asks for a text too.
        std::string expected = std::strerror(code);
        EXPECT_EQ(tc_wsa_strerror(code), expected) << code;
    }
    EXPECT_EQ(tc__code_of_errno(ECONNRESET), 10054);
    EXPECT_EQ(tc__code_of_errno(EWOULDBLOCK), 10035);
    // A system error without a socket counterpart comes back unchanged, while the two above are
    // mapped into the socket range.
    EXPECT_EQ(tc__code_of_errno(ENOMEM), ENOMEM);
    EXPECT_EQ(tc_vendor(), 5);
}

TEST(Tc, NumericHostLookUp)
{
    hostent *h = tc_gethostbyname("127.0.0.1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->h_addrtype, AF_INET);
    in_addr a;
    // The address list holds plain character pointers without a promised alignment, so the bytes
    // are copied out instead of read through a cast.
    std::memcpy(&a, h->h_addr_list[0], sizeof a);
    EXPECT_EQ(tc_ntohl(a.s_addr), 0x7f000001u);
    EXPECT_EQ(tc_htonl(0x01020304u), htonl(0x01020304u));
    EXPECT_EQ(tc_ntohs(tc_htons(0x1234)), 0x1234);
}

int queries = 0;
bool query_fails = false;
int fake_hostname(char *buffer, size_t size)
{
    ++queries;
    if (query_fails)
        return -1;
    std::snprintf(buffer, size, "loopback-host");
    return 0;
}

TEST(Tc, HostNameIsAskedUntilKnown)
{
    tc__set_hostname_query(fake_hostname);
    query_fails = true;
    EXPECT_STREQ(tc_gethostname(), "");
    EXPECT_STREQ(tc_gethostname(), "");
    // A failed query is not remembered, so both calls above asked again. After the first success
    // the name is kept: the count goes to 3 and the fourth call adds nothing.
    EXPECT_EQ(queries, 2);
    query_fails = false;
    EXPECT_STREQ(tc_gethostname(), "loopback-host");
    EXPECT_STREQ(tc_gethostname(), "loopback-host");
    EXPECT_EQ(queries, 3);

    // Going back to the real query must also drop the kept name, or the last check would still see
    // "loopback-host".
    tc__set_hostname_query(nullptr);
    char expected[TC_HOSTNAME_SIZE] = {};
    // One byte is left out of the size because a truncated host name need not be terminated. The
    // zeroed buffer supplies the NUL.
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    EXPECT_STREQ(tc_gethostname(), expected);
}

TEST(Tc, NerrWritesTheSystemTextWithThePrefix)
{
    testing::internal::CaptureStderr();
    // Set after the capture has started, since starting it makes system calls that could change
    // errno.
    errno = ECONNREFUSED;
    tc_nerr("tc test");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("tc test: ") + std::strerror(ECONNREFUSED) + "\n");
}

} // namespace
