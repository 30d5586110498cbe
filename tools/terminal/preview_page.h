// preview_page.h: preview.html, the page that shows a person what the terminal holds.
#pragma once
#include <string>
#include <vector>

#include "payload_summary.h"

namespace terminal {

// content: one summary per payload, by payload index.
std::string PreviewPage(const std::vector<PayloadSummary>& content);

}  // namespace terminal
