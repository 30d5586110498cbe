// source_selection.h: the five check-box states that say what Save and Write act on.
#pragma once
#include <cstdint>

namespace pictavo {

struct SourceSelection {
  std::int32_t userImageChecked = 0;
  std::int32_t startImageChecked = 0;
  std::int32_t screenSetChecked = 0;
  std::int32_t allSourcesChecked = 0;
  std::int32_t packageFileChecked = 0;
};

}  // namespace pictavo
