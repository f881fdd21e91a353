#include "platform/platform.h"
#include "roster/roster_converter.h"

int main() { return musters::run_musters(musters::platform::system_env()); }
