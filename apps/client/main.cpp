/*
 * Hands the process arguments to run_client and returns its status.
 */
#include "apps/client/client_main.h"

int main(int argc, char** argv) {
    return quarrion::client::run_client(argc, argv);
}
