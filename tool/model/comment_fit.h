// The size a new comment box opens at: large enough for its text, as the box
// lays it out at 100 %, so that nothing is clipped until the user resizes it.
#pragma once

#include "layer_common.h"

#include <string_view>

namespace kravin::model {

// Cells (width, height) for a CP932 text: at least kNewCommentSize each way,
// wider for a longer line (up to kFittedCommentWidth cells), higher for more lines.
Point FitCommentBox(std::string_view text);

constexpr int kFittedCommentWidth = 25;

}  // namespace kravin::model
