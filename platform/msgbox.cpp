/*
 * Message box stand-in: writes "title: text" to /dev/tty, or to syslog(3) when the process has
 * no controlling terminal.
 */
#include "platform/msgbox.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

void PLAT_message_box(const char *text, const char *title, int style)
{
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        char line[2048];
        int n = std::snprintf(line, sizeof line, "%s: %s\n", title ? title : "",
                              text ? text : "");
        if (n > 0) {
            size_t len = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
            ssize_t w = write(fd, line, len);
            (void)w;
        }
        close(fd);
        return;
    }
    syslog((style & PLAT_MB_ICON_STOP) ? LOG_ERR : LOG_NOTICE, "%s: %s", title ? title : "",
           text ? text : "");
}
