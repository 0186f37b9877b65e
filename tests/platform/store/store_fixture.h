#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "platform/store/model.h"
#include "support/temporary_folder.h"

namespace platform::store::testing {

inline std::filesystem::path modelFile(const std::string& name) {
  return std::filesystem::path(STORE_TEST_MODELS) / name;
}

using ::TemporaryFolder;

// The file's bytes; empty for a file that is not there.
inline std::string fileContent(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// A second, independent connection to a store file, to see what has really been written.
class SecondConnection {
 public:
  explicit SecondConnection(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      throw std::runtime_error("cannot open " + file.string());
    }
  }
  ~SecondConnection() { sqlite3_close(database_); }
  // Leaves the log as it is when the connection closes, as a process that ends before a checkpoint does.
  void keepLogOnClose() { sqlite3_db_config(database_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }
  SecondConnection(const SecondConnection&) = delete;
  SecondConnection& operator=(const SecondConnection&) = delete;

  // Every row of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database_));
    }
    std::vector<std::vector<std::string>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto& row = result.emplace_back();
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
    }
    sqlite3_finalize(statement);
    return result;
  }

  // The first column of every row.
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> values;
    for (auto& row : rows(sql)) values.push_back(row.at(0));
    return values;
  }

  std::string value(const std::string& sql) const { return column(sql).at(0); }
  long long count(const std::string& table) const {
    return std::stoll(value("SELECT COUNT(*) FROM " + table));
  }
  void execute(const std::string& sql) const {
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database_));
    }
  }

 private:
  sqlite3* database_ = nullptr;
};

// The test model "Field" (Survey owns Plots and Targets, a Plot owns Readings) on a fresh store file.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { open(); }

  void open(const std::string& modelName = "field.json") {
    auto model = ObjectModel::load(modelFile(modelName));
    if (!model) throw std::runtime_error("the test model " + modelName + " does not load");
    coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    if (auto error = coordinator->addSQLiteStore(storeFile)) throw std::runtime_error(error->description());
    context = std::make_unique<ManagedObjectContext>(coordinator);
  }

  // Closes the store and opens it again in a new coordinator and context.
  void reopen(const std::string& modelName = "field.json") {
    context.reset();
    coordinator.reset();
    open(modelName);
  }

  void save() {
    auto error = context->save();
    ASSERT_FALSE(error) << error->description();
  }

  std::shared_ptr<ManagedObject> insertSurvey(const std::string& title) {
    auto survey = context->insertNewObject("Survey");
    survey->setText("title", title);
    return survey;
  }

  std::shared_ptr<ManagedObject> insertPlot(const std::shared_ptr<ManagedObject>& survey,
                                            std::int64_t number) {
    auto plot = context->insertNewObject("Plot");
    plot->setInteger("number", number);
    plot->setToOne("survey", survey);
    return plot;
  }

  std::shared_ptr<ManagedObject> insertReading(const std::shared_ptr<ManagedObject>& plot,
                                               const std::string& value) {
    auto reading = context->insertNewObject("Reading");
    reading->setText("value", value);
    reading->setToOne("plot", plot);
    return reading;
  }

  // A survey with `plots` plots of `readings` readings each.
  std::shared_ptr<ManagedObject> insertSurveyTree(const std::string& title, int plots, int readings) {
    auto survey = insertSurvey(title);
    for (int p = 1; p <= plots; ++p) {
      auto plot = insertPlot(survey, p);
      for (int r = 0; r < readings; ++r) insertReading(plot, std::to_string(r));
    }
    return survey;
  }

  std::vector<std::shared_ptr<ManagedObject>> fetchAll(const std::string& entity) {
    return context->fetch(FetchRequest{entity});
  }

  TemporaryFolder folder;
  std::filesystem::path storeFile = folder.path() / "Field.sqlite";
  std::shared_ptr<PersistentStoreCoordinator> coordinator;
  std::unique_ptr<ManagedObjectContext> context;
};

}  // namespace platform::store::testing
