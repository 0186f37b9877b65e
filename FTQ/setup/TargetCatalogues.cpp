/*
 * Holds the fixed lists that the target pickers offer and reads further lookup lists from a
 * bundled JSON resource. The three catalogue accessors each build their vector once and hand out
 * the same instance by const reference. entryCode cuts the leading code off any catalogue entry.
 * loadLookupList reads and parses the resource again on every call and extracts one string array
 * by key, giving nothing when any step fails.
 */
#include "FTQ/setup/TargetCatalogues.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"

namespace ftq {

// The group entries put two blanks between code and name, so entryCode still yields just the code,
// e.g. "EC" from "EC  Efficacy Count".
const std::vector<std::string>& assessmentGroupCatalogue() {
  // A function-local static is built on the first call only, and C++ makes that first build
  // thread-safe; later calls return the same vector, which lives until the program ends.
  static const std::vector<std::string> groups{
      "EC  Efficacy Count",
      "EE  Efficacy Estimation",
      "EM  Efficacy Measurement",
      "ES  Efficacy Scoring",
      "HC  Harvest Count",
      "HE  Harvest Estimation",
      "HM  Harvest Measurement",
      "HS  Harvest Scoring",
      "PC  Plant Count",
      "PE  Phytotoxicity Estimation",
      "PM  Phytotoxicity Measurement",
      "PS  Phytotoxicity Scoring",
  };
  // Callers get a reference, not a copy, so anything that keeps a pointer or iterator into the
  // list can rely on it staying put.
  return groups;
}

// The crop entries follow the pattern code, scientific name, crop group, so italicMiddlePart picks
// out the scientific name between the first and the last word.
const std::vector<std::string>& cropCatalogue() {
  // The first entry is the not-applicable choice, whose code by entryCode is "N-A", and it stays
  // first ahead of the codes in order.
  static const std::vector<std::string> crops{
      "N-A = Not Applicable",
      "AGSST Agrostis stolonifera Grasses",
      "ALLCE Allium cepa Onion",
      "AVESA Avena sativa Cereal",
      "BEAVA Beta vulgaris Sugar Beet",
      "BRSNN Brassica napus Rapeseed/Canola",
      "BRSNS Brassica napus (spring) Rapeseed/Canola",
      "BRSNW Brassica napus (winter) Rapeseed/Canola",
      "BRSOK Brassica oleracea (kohlrabi) Cabbage",
      "BRSOL Brassica oleracea Cabbage",
      "CIDSI Citrus sinensis Citrus",
      "CPSAN Capsicum annuum Pepper",
      "CPSFR Capsicum frutescens Pepper",
      "CUMME Cucumis melo Cucurbit",
      "CUMSA Cucumis sativus Cucurbit",
      "CYNDA Cynodon dactylon Grasses",
      "FRAAN Fragaria x ananassa Strawberry",
      "GLXMA Glycine max Soybean",
      "GOSHI Gossypium hirsutum Cotton",
      "HELAN Helianthus annuus Sunflower",
      "HORVS Hordeum vulgare (spring) Cereal",
      "HORVW Hordeum vulgare (winter) Cereal",
      "HORVX Hordeum vulgare Cereal",
      "LYPES Lycopersicon esculentum Tomato",
      "MABSD Malus domestica Pome Fruit",
      "MUBPA Musa paradisiaca Plantain",
      "NNNXX No crop plants No Plants",
      "NNNZW Lawn plants Grasses",
      "ORYSA Oryza sativa Rice",
      "ORYSP Oryza sativa (paddy) Rice",
      "ORYSW Oryza sativa (water seeded) Rice",
      "PHSVX Phaseolus vulgaris Legume",
      "PIBSA Pisum sativum Legume",
      "PRNDU Prunus domestica Stone Fruit",
      "PRNPS Prunus persica Stone Fruit",
      "PYUCO Pyrus communis Pome Fruit",
      "SACOF Saccharum officinarum Sugarcane",
      "SACOR Saccharum officinarum Sugarcane",
      "SECCW Secale cereale (winter) Cereal",
      "SOLME Solanum melongena Eggplant",
      "SOLTU Solanum tuberosum Potato",
      "TRZAS Triticum aestivum (spring) Cereal",
      "TRZAW Triticum aestivum (winter) Cereal",
      "TRZDU Triticum aestivum (durum spring) Cereal",
      "TRZDW Triticum durum (winter) Cereal",
      "VITVI Vitis vinifera Grape Vine",
      "YACKR Fallow after crop No Plants",
      "YBRAC Land, fallow No Plants",
      "YNKKX Non-cropped land No Plants",
      "ZEAMD Zea mays (dent) Corn",
      "ZEAMX Zea mays Corn",
  };
  // The same vector is returned on each call, so comparing entries by value against stored
  // definitions keeps working across screens.
  return crops;
}

// Some codes here also appear in the crop catalogue (for instance "ZEAMX"), ending in a different
// group word. The full entry text, not the code alone, is what tells the two apart.
const std::vector<std::string>& targetCatalogue() {
  // The entries are stored unchanged in a definition when picked, so editing an entry's text here
  // would stop it matching definitions and favourites already saved with the old text.
  static const std::vector<std::string> targets{
      "N-A = Not Applicable",
      "ABUTH Abutilon theophrasti Dicot",
      "AGRISP Agriotes sp. Insect",
      "ALOMY Alopecurus myosuroides Monocot",
      "ALTESO Alternaria solani Fungi",
      "AMAPA Amaranthus palmeri Dicot",
      "AMARE Amaranthus retroflexus Dicot",
      "AMATA Amaranthus tamariscinus Dicot",
      "AMBEL Ambrosia artemisiifolia Dicot",
      "APESV Apera spica-venti Monocot",
      "APHIFA Aphis fabae Insect",
      "APHIGO Aphis gossypii Insect",
      "APHISP Aphis sp. Insect",
      "AVEFA Avena fatua Monocot",
      "BEMISP Bemisia sp. Insect",
      "BEMITA Bemisia tabaci Insect",
      "BOTRCI Botrytis cinerea Fungi",
      "BRAPL Brachiaria plantaginea Monocot",
      "BRSNW Brassica napus Dicot",
      "BRVCBR Brevicoryne brassicae Insect",
      "CAPBP Capsella bursa-pastoris Dicot",
      "CCHEC Cenchrus echinatus Monocot",
      "CENCY Centaurea cyanus Dicot",
      "CERCBE Cercospora beticola Fungi",
      "CERCKI Cercospora kikuchii Fungi",
      "CERCZM Cercospora zeae-maydis Fungi",
      "CHEAL Chenopodium album Dicot",
      "CNAPME Cnaphalocrocis medinalis Insect",
      "COMBE Commelina benghalensis Monocot",
      "CORYCA Corynespora cassiicola Fungi",
      "CYPDI Cyperus difformis Monocot",
      "CYPRO Cyperus rotundus Monocot",
      "DIAACI Diaphorina citri Insect",
      "DIGHO Digitaria horizontalis Monocot",
      "DIGSA Digitaria sanguinalis Monocot",
      "DYSAPL Dysaphis plantaginea Insect",
      "ECHCG Echinochloa crus-galli Monocot",
      "ECHCO Echinochloa colona Monocot",
      "ECHSS Echinochloa sp. Monocot",
      "ELEIN Eleusine indica Monocot",
      "EMPOBI Empoasca biguttula Insect",
      "EMPOSP Empoasca sp. Insect",
      "EPHHL Euphorbia heterophylla Dicot",
      "ERISLA Eriosoma lanigerum Insect",
      "ERYSGH Erysiphe graminis Fungi",
      "ERYSGR Erysiphe graminis Fungi",
      "ERYSGT Erysiphe/Blumeria graminis Fungi",
      "EUSCHE Euschistus heros Insect",
      "FFFFFF Fungus dummy Fungi",
      "FIMMI Fimbristylis miliacea Monocot",
      "FRANOC Frankliniella occidentalis Insect",
      "FUSACU Fusarium culmorum Fungi",
      "FUSASP Fusarium sp. Fungi",
      "GALAP Galium aparine Dicot",
      "GIBBZE Gibberella zeae / Fusarium graminearum Fungi",
      "GNORAB Tuta absoluta Insect",
      "HELIAR Helicoverpa armigera Insect",
      "HELVGE Heliothis virescens Insect",
      "HEMTLA Hemitarsonemus latus Insect",
      "KCHSC Kochia scoparia Dicot",
      "LAMPU Lamium purpureum Dicot",
      "LAPHEG Spodoptera exigua Insect",
      "LAPHFR Spodoptera frugiperda Insect",
      "LEFCH Leptochloa chinensis Monocot",
      "LEPTMA Leptosphaeria maculans Fungi",
      "LEPTNO Leptosphaeria nodorum Fungi",
      "LEVETA Leveillula taurica Fungi",
      "LIRISP Liriomyza sp. Insect",
      "LOLMU Lolium multiflorum Monocot",
      "LOLRI Lolium rigidum Monocot",
      "LOLSS Lolium sp. Monocot",
      "MATCH Matricaria chamomilla Dicot",
      "MATIN Matricaria inodora Dicot",
      "MCRSDI Microsphaera diffusa Fungi",
      "MELGIN Meloidogyne incognita Nematode",
      "MELGSP Meloidogyne sp. Nematode",
      "MELIAE Meligethes aeneus Insect",
      "METTCI Metopolophium dirhodum Insect",
      "METTUL Metcalfa pruinosa Insect",
      "MONGNI Monographella nivalis Fungi",
      "MONILA Monilinia laxa Fungi",
      "MYCOFI Mycosphaerella fijiensis Fungi",
      "MYZUPE Myzus persicae Insect",
      "NILALU Nilaparvata lugens Insect",
      "NILASP Nilaparvata sp. Insect",
      "ORYSP Oryza sativa Monocot",
      "PAPRH Papaver rhoeas Dicot",
      "PARZCO Panonychus citri Insect",
      "PERODE Peronospora destructor Fungi",
      "PESGL Pennisetum glaucum Monocot",
      "PHAKPA Phakopsora pachyrhizi Fungi",
      "PHSLRI Phyllocoptruta oleivora Insect",
      "PHYTIN Phytophthora infestans Fungi",
      "PLANFI Planococcus ficus Insect",
      "PLASVI Plasmopara viticola Fungi",
      "PLUTMA Plutella xylostella Insect",
      "POAAN Poa annua Monocot",
      "PODOLE Podosphaera leucotricha Fungi",
      "POLAV Polygonum aviculare Dicot",
      "POLCO Polygonum convolvulus Dicot",
      "POLPE Polygonum persicaria Dicot",
      "POROL Portulaca oleracea Dicot",
      "PRATSP Pratylenchus sp. Nematode",
      "PRATZE Pratylenchus zeae Nematode",
      "PRODER Spodoptera eridania Insect",
      "PRODLI Spodoptera littoralis Insect",
      "PSDCHE Pseudocercosporella herpotrich Fungi",
      "PSEPIN Pseudoperonospora cubensis Fungi",
      "PSPECU Pseudoplusia includens Insect",
      "PSYLPI Cacopsylla pyri Insect",
      "PUCCHD Puccinia hordei Fungi",
      "PUCCPY Puccinia polysora Fungi",
      "PUCCRE Puccinia recondita Fungi",
      "PUCCRT Puccinia recondita Fungi",
      "PUCCSI Puccinia striiformis Fungi",
      "PUCCST Puccinia striiformis Fungi",
      "PYRIOR Pyricularia oryzae Fungi",
      "PYRNTE Pyrenophora teres Fungi",
      "PYRNTR Pyrenophora tritici-repentis Fungi",
      "QUADPE Quadraspidiotus perniciosus Insect",
      "RAMUCC Ramularia collo-cygni Fungi",
      "RHIZSO Rhizoctonia solani Fungi",
      "RHYNSE Rhynchosporium secalis Fungi",
      "SCHOBI Schizaphis graminum Insect",
      "SCIPSP Scirpophaga sp. Insect",
      "SCITDO Scirtothrips dorsalis Insect",
      "SCLEHO Sclerotinia homoeocarpa Fungi",
      "SCLESC Sclerotinia sclerotiorum Fungi",
      "SEPTGL Septoria glycines Fungi",
      "SEPTTR Septoria tritici Fungi",
      "SETFA Setaria faberi Monocot",
      "SETOTU Setosphaeria turcica Fungi",
      "SETVI Setaria viridis Monocot",
      "SOLNI Solanum nigrum Dicot",
      "SPHRFU Sphaerotheca fuliginea Fungi",
      "SPODSP Spodoptera sp. Insect",
      "STEME Stellaria media Dicot",
      "STRESC Streptomyces scabies Bacteria",
      "TETRUR Tetranychus urticae Insect",
      "THEMGE Therioaphis maculata Insect",
      "THRISP Thrips sp. Insect",
      "THRITB Thrips tabaci Insect",
      "TRIAVA Trialeurodes vaporariorum Insect",
      "TRZAW Triticum aest., winter wheat Monocot",
      "UNCINE Uncinula necator Fungi",
      "VENTIN Venturia inaequalis Fungi",
      "VERPE Veronica persica Dicot",
      "VIOAR Viola arvensis Dicot",
      "XANTSP Xanthomonas sp. Bacteria",
      "ZEAMX Zea mays Monocot",
      "ZZYYFF Disease complex, fungi Fungi",
  };
  // Built once, like the other catalogues, and shared by reference.
  return targets;
}

// Cuts at the first single blank. With no blank, find gives npos and substr(0, npos) returns the
// whole entry; an empty entry gives an empty view.
std::string_view entryCode(std::string_view entry) {
  // The view points into the caller's characters, so it stays valid only as long as they do.
  return entry.substr(0, entry.find(' '));
}

// Nothing is cached: loading all three keys reads and parses the file three times.
std::optional<std::vector<std::string>> loadLookupList(const std::string& key) {
  // A resource missing from the main bundle ends the load with no console message.
  auto path = platform::Bundle::main().pathForResource("SampleTestJson", "json");
  if (!path) return std::nullopt;
  // A read failure likewise returns nothing silently; only parse and shape errors below are
  // reported.
  auto content = platform::readFile(*path);
  if (!content) return std::nullopt;
  nlohmann::json document;
  try {
    // Parses straight from the file content's iterator range. Only parse_error is caught, and its
    // message goes to the console.
    document = nlohmann::json::parse(content->begin(), content->end());
  } catch (const nlohmann::json::parse_error& error) {
    platform::console::writeLine(std::string("Found an error - ") + error.what());
    return std::nullopt;
  }
  // A top level that parses but is, say, an array or a number is refused here with "Not a
  // Dictionary".
  if (!document.is_object()) {
    platform::console::writeLine("Not a Dictionary");
    return std::nullopt;
  }
  // "results" must be an object whose members are the lookup lists named by the k...Key constants
  // of the header.
  auto results = document.find("results");
  // A missing or non-object "results" gives nothing without a message.
  if (results == document.end() || !results->is_object()) return std::nullopt;
  auto entries = results->find(key);
  // The key must name an array. A string or object under the key counts as missing, so the
  // caller's list stays as it was.
  if (entries == results->end() || !entries->is_array()) return std::nullopt;
  std::vector<std::string> list;
  // Any element that is not a string is skipped: null, numbers and objects alike. For example,
  // ["A", null, 3, "B"] yields {"A", "B"}.
  for (const auto& entry : *entries) {
    if (entry.is_string()) list.push_back(entry.get<std::string>());
  }
  // An empty array yields an engaged but empty list, unlike the nullopt failures above, so a
  // caller that replaces its list on success would then hold no entries.
  return list;
}

}  // namespace ftq
