#include "reply/reply_writer.h"

namespace wexpost {

DateStamp CurrentDateStamp() { return DateStamp{}; }

}  // namespace wexpost
