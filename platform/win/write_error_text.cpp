/*
 * Maps the errno value of a failed write to one of four fixed texts; any other value gets the
 * error code's own message.
 */
#include "platform/win/write_error_text.h"

#include <cerrno>

namespace win {

std::string WriteErrorText(std::error_code why)
{
    switch (why.value()) {
        case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
        case EAGAIN:
#endif
            return "egy másik program fogja";
        case EACCES:
        case EPERM:
        case EROFS:
            return "nincs írási jog";
        case ELOOP:
            return "link, nem írható";
        case ENOSPC:
        case EDQUOT:
            return "nincs elég hely";
        default:
            return why.message();
    }
}

}  // namespace win
