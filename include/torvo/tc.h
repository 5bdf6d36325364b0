/*
 * Socket layer: stream sockets, host and service look-ups and byte-order conversions, one thin
 * function each over the platform's BSD sockets, and texts for socket error codes.
 *
 * Every call passes its arguments to the platform call of the same name and returns its result
 * unchanged (-1 or a null pointer on failure). The reason of the last failure is kept as a
 * socket error code of the 10000 and 11000 ranges, whose text tc_errtxt gives.
 */
#ifndef TORVO_TC_H
#define TORVO_TC_H

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Value of tc_vendor. */
#define TC_VENDOR 5
/* Size of the host name buffer of tc_gethostname, its NUL included. */
#define TC_HOSTNAME_SIZE 1025

KV_API int tc_init(void);

KV_API int tc_socket(int domain, int type, int protocol);
KV_API int tc_bind(int socket, const struct sockaddr *address, int length);
KV_API int tc_listen(int socket, int backlog);
KV_API int tc_accept(int socket, struct sockaddr *address, int *length);
KV_API int tc_connect(int socket, const struct sockaddr *address, int length);
KV_API int tc_send(int socket, const void *buffer, int length, int flags);
KV_API int tc_recv(int socket, void *buffer, int length, int flags);
KV_API int tc_shutdown(int socket, int how);
KV_API int tc_close(int socket);
KV_API int tc_select(int n, fd_set *read_set, fd_set *write_set, fd_set *error_set,
                     struct timeval *timeout);
KV_API int tc_setsockopt(int socket, int level, int name, const void *value, int length);
KV_API int tc_getsockname(int socket, struct sockaddr *address, int *length);

KV_API struct hostent *tc_gethostbyname(const char *name);
KV_API struct hostent *tc_gethostbyaddr(const char *address, int length, int type);
KV_API struct servent *tc_getservbyname(const char *name, const char *protocol);
KV_API char *tc_inet_ntoa(struct in_addr address);

KV_API uint32_t tc_htonl(uint32_t value);
KV_API uint16_t tc_htons(uint16_t value);
KV_API uint32_t tc_ntohl(uint32_t value);
KV_API uint16_t tc_ntohs(uint16_t value);

KV_API const char *tc_gethostname(void);
KV_API void tc_nerr(const char *prefix);
KV_API const char *tc_errtxt(void);
KV_API int tc_vendor(void);
KV_API const char *tc_wsa_strerror(int code);

KV_END_DECLS

#endif
