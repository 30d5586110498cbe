// shared_terminal.h: what every connection of one terminal shares: the content store and its one open
// update, the fault plan, the memory budget for received data and the counts of what happened.
#pragma once
#include <string>

#include "content_store.h"
#include "fault_plan.h"
#include "memory_budget.h"
#include "terminal_stats.h"
#include "update_slot.h"

namespace terminal {

struct SharedTerminal {
  SharedTerminal(const FaultPlan& plan, std::uint64_t memoryLimitBytes)
      : memory(memoryLimitBytes), faults(plan), update(store, memory, stats) {}

  ContentStore store;  // reached through update, under its lock, once the terminal serves
  MemoryBudget memory;
  StatsCounter stats;
  FaultGate faults;
  UpdateSlot update;
  std::string terminalId;  // named in the HELLO reply; empty with --legacy
  bool legacy = false;     // --legacy: no id, and the content query is an unknown command
  bool inflate = true;  // the greeting's answer offers deflated units
};

}  // namespace terminal
