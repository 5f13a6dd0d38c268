/*
 * An atomic flag, so any thread may read it while another thread sets it.
 */
#include "platform/GuiMode.h"

#include <atomic>

namespace {
std::atomic<bool> GGuiMode{false};
}

bool IsGuiMode() { return GGuiMode.load(); }
void SetGuiMode(bool Value) { GGuiMode.store(Value); }
