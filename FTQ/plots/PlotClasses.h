#pragma once

namespace ftq {

// Registers the plot table, value entry and the heat map with the class registry.
void registerPlotClasses();

}  // namespace ftq
