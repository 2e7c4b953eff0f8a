/*
 * Turns a message into one prefixed line on standard error, assembled in memory so that a single
 * fwrite carries it.
 */
#include "apps/client/client_output.h"

#include <cstdio>
#include <string>

#include "apps/client/build_info.h"

namespace quarrion::client {

void write_error_line(std::string_view message) {
    std::string line(build_info::program_name);
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quarrion::client
