#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "platform/foundation/date.h"

namespace ftq {

// The name the user gave a plain duplicate on the naming screen.
struct DuplicateName {
  std::string trialNumber;
  std::string order;
  std::string daa;
  std::optional<platform::Date> date;
  // The identifier the naming screen remembered of the source; the plot layout is copied only when it is
  // still the source's.
  std::string rememberedSourceID;
};

// Why no copy was stored.
enum class DuplicateRefusal {
  none,
  incompleteSource,  // the source is not a whole wizard-made assessment
  layoutNotSaved,    // the copy's plot layout could not be written to the user defaults
  notStored,         // the store refused the copy (the device full): its layout is taken back as well
};

struct Duplicate {
  std::shared_ptr<Assessment> copy;  // none when nothing was stored
  DuplicateRefusal refusal = DuplicateRefusal::none;
};

// Stores a copy of `source` under the new name: the same counts, operator name, target names and target
// definitions (growth stages cleared), every plot new and empty (photoNumber 1, no memo, no GPS, not edited)
// with (targets × largest subsample count) empty samples. When the layout may be copied, the source's four
// plot-layout values are written under the copy's key title, and each plot takes the treatment number
// shown in its cell of the source's grid as its plotNo; otherwise a layout left under the copy's key title
// by a deleted assessment is removed. The layout is written before anything is inserted, then the whole
// copy is saved at once.
//
// Nothing is stored when the source is not a whole wizard-made assessment (incompleteSource): counts that
// are no whole numbers (treatments and replications at least 1), fewer target names than targets, no
// target definition with a subsample count, or stored definitions that cannot be read; nor when the
// copy's layout cannot be written (layoutNotSaved): the defaults then hold what they held; nor when the
// store refuses the copy (notStored): nothing of it stays in the context, and its layout is removed again.
Duplicate duplicateWithoutChange(AppDelegate& appDelegate, const Assessment& source,
                                 const DuplicateName& name);

}  // namespace ftq
