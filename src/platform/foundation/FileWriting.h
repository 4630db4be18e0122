#pragma once

// Writing to an open file descriptor.

#include <QtGlobal>

namespace foundation {

// Writes all `size` bytes, going on after a partial write or an interrupted
// call; false at the first write that fails or writes nothing. The
// descriptor stays open.
bool writeFully(int descriptor, const char* data, qsizetype size);

}  // namespace foundation
