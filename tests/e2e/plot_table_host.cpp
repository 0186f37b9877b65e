// The application for the plot table's browser test: the real screens in the browser host, opened on a
// stored assessment's plot table over the home screen, as the library opens it.
//
//   plot_table_host [--seed TxR [--targets N] [--values]] [host options]
//
// With --seed, an empty store first receives one assessment of T treatments and R replications, built
// by the same helper the screen tests use (trial "T1", order "1", DAA "14"), with one target or N targets
// of two subsamples each, named from the catalogues; --values gives every plot values: target t of the plot
// in position p (creation order, from 0) gets (p + 1) × (t + 1) in its first subsample and nothing in its
// second. A store that already holds an assessment is left alone, so that a second start shows what the
// first one left. The plot table shows the oldest stored assessment. The one-time low-power advice of the home screen is marked as
// given, so that no alert stands over the plot table. The device (phone or tablet) comes from the container's
// device profile.

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/web/hosted_application.h"
#include "support/stored_assessment.h"

namespace {

struct FieldSize {
  int treatments = 0;
  int replications = 0;
};

// "--seed TxR" among the arguments; nothing when absent. Throws std::invalid_argument when malformed.
std::optional<FieldSize> seedOption(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] != "--seed") continue;
    FieldSize size;
    char separator = 0;
    std::istringstream text(arguments[i + 1]);
    if (!(text >> size.treatments >> separator >> size.replications) || separator != 'x' ||
        size.treatments <= 0 || size.replications <= 0) {
      throw std::invalid_argument("--seed takes treatments x replications, such as 5x4");
    }
    return size;
  }
  return std::nullopt;
}

// The number after "--targets", 1 when absent. Throws std::invalid_argument when malformed.
int targetsOption(const std::vector<std::string>& arguments) {
  auto option = std::find(arguments.begin(), arguments.end(), "--targets");
  if (option == arguments.end()) return 1;
  int targets = 0;
  if (option + 1 == arguments.end() || !(std::istringstream(*(option + 1)) >> targets) || targets < 1) {
    throw std::invalid_argument("--targets takes a positive number");
  }
  return targets;
}

ftq::testing::StoredAssessmentPlan seedPlan(const FieldSize& size, int targets, bool values) {
  ftq::testing::StoredAssessmentPlan plan;
  plan.treatments = size.treatments;
  plan.replications = size.replications;
  if (targets > 1) {
    // Names of the catalogues, among them wide codes, as a person picks them.
    static const std::pair<const char*, const char*> picked[] = {
        {"EC  Efficacy Count", "ALOMY Alopecurus myosuroides Monocot"},
        {"PE  Phytotoxicity Estimation", "N-A = Not Applicable"},
        {"HM  Harvest Measurement", "ZZYYFF Disease complex, fungi Fungi"},
    };
    plan.targets.clear();
    for (int target = 0; target < targets; ++target) {
      const auto& [group, name] = picked[static_cast<std::size_t>(target) % std::size(picked)];
      plan.targets.push_back(ftq::testing::targetDefinition(group, name, 2, target));
    }
  }
  if (!values) return plan;
  int position = 0;
  for (int treatment = 1; treatment <= size.treatments; ++treatment) {
    for (int replication = 1; replication <= size.replications; ++replication, ++position) {
      const auto code = std::to_string(replication * 100 + treatment);
      for (int target = 0; target < targets; ++target) {
        plan.values[{code, target}] = std::to_string((position + 1) * (target + 1));
      }
    }
  }
  return plan;
}

std::vector<std::shared_ptr<ftq::Assessment>> storedAssessments(ftq::AppDelegate& delegate) {
  platform::store::FetchRequest request{ftq::Assessment::kEntityName};
  request.sortDescriptors = {{"createTime", true}};
  return delegate.managedObjectContext().fetch<ftq::Assessment>(request);
}

// The home screen with the plot table of the oldest stored assessment pushed over it.
std::shared_ptr<platform::ui::ViewController> plotTableOverHome(ftq::AppDelegate& delegate) {
  const bool tablet =
      platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
  auto storyboard = platform::ui::Storyboard::load(tablet ? "iPad" : "Main");
  auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
      storyboard->instantiateViewController("ZediNavigationVC"));
  auto home = storyboard->instantiateViewController("HomeVC");
  auto table = std::static_pointer_cast<ftq::TreatmentTableVC>(
      storyboard->instantiateViewController("TreatmentTableVC"));
  auto assessments = storedAssessments(delegate);
  if (!assessments.empty()) table->assessment = assessments.front();
  navigation->setViewControllers({home, table}, false);
  return navigation;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);
  const auto arguments = platform::ProcessInfo::shared().arguments();
  std::optional<FieldSize> seed;
  int targets = 1;
  const bool values = std::find(arguments.begin(), arguments.end(), "--values") != arguments.end();
  try {
    seed = seedOption(arguments);
    targets = targetsOption(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << std::endl;
    return 2;
  }

  ftq::registerApplicationClasses();
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  ftq::connectShellToDelegate(delegate);

  platform::web::HostedApplication application;
  application.launch = [&delegate, seed, targets, values] {
    delegate.didFinishLaunching();
    platform::UserDefaults::standard().set("BatterLogin", true);
    if (seed && storedAssessments(delegate).empty()) {
      ftq::testing::storeAssessment(delegate, seedPlan(*seed, targets, values));
    }
  };
  application.firstScreen = [&delegate] { return plotTableOverHome(delegate); };
  application.terminate = [&delegate] { delegate.willTerminate(); };
  return platform::web::runHostedApplication(arguments, application);
}
