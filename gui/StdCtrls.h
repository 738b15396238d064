// Shared types of the standard controls.
#pragma once

#include <cstdint>

namespace gui {

enum class TEditCharCase : std::uint8_t { ecNormal, ecUpperCase, ecLowerCase };

}  // namespace gui
