// The live match: connection, packets and the pending connect request. The
// match connection glue fills this in.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {}  // namespace quarrion::frontend
