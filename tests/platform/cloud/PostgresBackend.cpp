#include "CloudBackend.h"

namespace cloudtest {

std::unique_ptr<CloudBackend> makePostgresBackend() {
    ADD_FAILURE() << "PostgreSQL backend not available";
    return nullptr;
}

}  // namespace cloudtest
