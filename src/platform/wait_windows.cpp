#include <windows.h>

#include "platform/wait.h"

namespace vornath {

void yield_core() { SwitchToThread(); }

void wait_on(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  // the system compares the word itself, so a change and wake that come
  // between the caller's test and this call are never lost
  WaitOnAddress(reinterpret_cast<volatile void*>(&word), &expected, sizeof expected, INFINITE);
}

void wake_one(std::atomic<std::uint32_t>& word) { WakeByAddressSingle(&word); }
void wake_all(std::atomic<std::uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace vornath
