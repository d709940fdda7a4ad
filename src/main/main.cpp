// Start-up until the window exists: logging, then the configuration.
#include <cstdio>

#include "platform/log.h"
#include "store/store.h"

int main() {
    tarvo::log::init();
    store::Store s = store::Store::load();
    std::printf("Tarvo: %zu câmeras, %zu dashboards encontrados\n", s.cameras.size(), s.dashboards.size());
    return 0;
}
