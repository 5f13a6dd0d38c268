#pragma once
// The invoices of the related-tables tests: a file of invoices with lines with taxes, the same file
// with an invoice sent again, the rows an independent reading of such a file expects in the invoice,
// line and tax tables, and those three tables with natural keys and foreign keys on a server.
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "db/Connection.h"

namespace RelatedInvoices {

using TRows = std::vector<std::vector<std::string>>;

//! What the file holds: Count invoices numbered First, First + 1, ...; an invoice's id is IdBase +
//! its number; it has 1 + number % 3 lines, a line at position L has L % 3 taxes.
struct TInvoices {
  int Count = 0;
  int First = 1;
  int IdBase = 1000;
  //! The id of an invoice whose second line's quantity is no number ("" for none).
  std::string BadQty;
  //! An invoice also has a date attribute (a reserved word) and a total.
  bool DateAndTotal = false;
};

inline std::string Xml(const TInvoices& F) {
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<invoices>\n";
  for (int I = F.First; I < F.First + F.Count; ++I) {
    const std::string Id = std::to_string(F.IdBase + I);
    X += "  <invoice id=\"" + Id + "\"";
    if (F.DateAndTotal) X += std::string(" date=\"2024-03-") + (I % 28 < 9 ? "0" : "") + std::to_string(I % 28 + 1) + "\"";
    X += "><customer>C" + std::to_string(I) + "</customer>";
    if (F.DateAndTotal) X += "<total>" + std::to_string(I) + ".25</total>";
    X += "\n";
    for (int L = 1; L <= 1 + I % 3; ++L) {
      const std::string Qty = Id == F.BadQty && L == 2 ? "many" : std::to_string(L * 2);
      X += "    <line><sku>S" + std::to_string(I) + "-" + std::to_string(L) + "</sku><qty>" + Qty + "</qty>";
      for (int T = 1; T <= L % 3; ++T) X += "<tax kind=\"K" + std::to_string(T) + "\">" + std::to_string(T * 5) + "</tax>";
      X += "</line>\n";
    }
    X += "  </invoice>\n";
  }
  return X + "</invoices>\n";
}

//! Invoice Id of a file sent again, for Update and Upsert: its last line left out, its customer
//! "CHANGED" and every quantity 77.
struct TResent {
  //! The second file: Id as re-sent, then NewId, a new invoice like it.
  std::string Xml;
  //! The first file with Id as re-sent: what the tables hold after an Update, for Add.
  std::string Updated;
  //! Updated with NewId at its end: what the tables hold after an Upsert.
  std::string Upserted;
  //! Id's lines in the first file.
  int LinesBefore = 0;
};

//! Sends invoice Id of the file First again, with NewId beside it. An Id that is not in First, or
//! has fewer than two lines (none would be left to replace), throws.
inline TResent Resend(const std::string& First, const std::string& Id, const std::string& NewId) {
  pugi::xml_document D;
  if (!D.load_string(First.c_str())) throw std::runtime_error("the invoices do not parse");
  pugi::xml_node Root = D.child("invoices");
  const pugi::xml_node Old = Root.find_child_by_attribute("invoice", "id", Id.c_str());
  if (!Old) throw std::runtime_error("no invoice " + Id + " to send again");
  TResent R;
  R.LinesBefore = static_cast<int>(std::distance(Old.children("line").begin(), Old.children("line").end()));
  if (R.LinesBefore < 2) throw std::runtime_error("invoice " + Id + " has too few lines to send again with one fewer");
  pugi::xml_node Resent = Root.insert_copy_after(Old, Old);
  Root.remove_child(Old);
  pugi::xml_node Last;
  for (pugi::xml_node L : Resent.children("line")) Last = L;
  Resent.remove_child(Last);
  Resent.child("customer").text().set("CHANGED");
  for (pugi::xml_node L : Resent.children("line")) L.child("qty").text().set("77");
  auto Text = [](const pugi::xml_document& Doc) {
    std::ostringstream Out;
    Doc.save(Out);
    return Out.str();
  };
  R.Updated = Text(D);
  pugi::xml_document Again;
  pugi::xml_node AgainRoot = Again.append_child("invoices");
  AgainRoot.append_copy(Resent);
  pugi::xml_node New = AgainRoot.append_copy(Resent);
  New.attribute("id").set_value(NewId.c_str());
  R.Xml = Text(Again);
  Root.append_copy(New);
  R.Upserted = Text(D);
  return R;
}

//! The rows an independent reading expects, in document order: invoices (id, customer; with
//! DateAndTotal id, date, customer, total), lines (invoice id, position, sku, qty) and taxes
//! (invoice id, line position, kind, rate).
struct TExpected {
  TRows Invoices, Lines, Taxes;
};

//! Adds the rows of Xml to E, leaving out the invoices named in Skip. A file that does not parse
//! throws.
inline void Add(TExpected& E, const std::string& Xml, const std::set<std::string>& Skip = {}, bool DateAndTotal = false) {
  pugi::xml_document D;
  if (!D.load_string(Xml.c_str())) throw std::runtime_error("the invoices do not parse");
  for (pugi::xml_node Inv : D.child("invoices").children("invoice")) {
    const std::string Id = Inv.attribute("id").value();
    if (Skip.count(Id)) continue;
    if (DateAndTotal)
      E.Invoices.push_back({Id, Inv.attribute("date").value(), Inv.child_value("customer"), Inv.child_value("total")});
    else
      E.Invoices.push_back({Id, Inv.child_value("customer")});
    int Pos = 0;
    for (pugi::xml_node L : Inv.children("line")) {
      ++Pos;
      E.Lines.push_back({Id, std::to_string(Pos), L.child_value("sku"), L.child_value("qty")});
      for (pugi::xml_node T : L.children("tax"))
        E.Taxes.push_back({Id, std::to_string(Pos), T.attribute("kind").value(), T.child_value()});
    }
  }
}

//! The invoice table Inv (ID, CUSTOMER), the line table Line (INV_ID, POS, SKU, QTY) keyed by
//! invoice and position, and the tax table Tax (INV_ID, LINE_POS, KIND, RATE) referring to its line.
inline void CreateNaturalKeyTables(TConnection& C, const std::string& Inv, const std::string& Line, const std::string& Tax) {
  C.ExecSQL("CREATE TABLE \"" + Inv + "\" (\"ID\" NUMBER(10) PRIMARY KEY, \"CUSTOMER\" VARCHAR2(20))");
  C.ExecSQL("CREATE TABLE \"" + Line + "\" (\"INV_ID\" NUMBER(10) NOT NULL REFERENCES \"" + Inv +
            "\"(\"ID\"), \"POS\" NUMBER(4), \"SKU\" VARCHAR2(20), \"QTY\" NUMBER(6), PRIMARY KEY (\"INV_ID\", \"POS\"))");
  C.ExecSQL("CREATE TABLE \"" + Tax + "\" (\"INV_ID\" NUMBER(10) NOT NULL, \"LINE_POS\" NUMBER(4) NOT NULL, "
            "\"KIND\" VARCHAR2(5), \"RATE\" NUMBER(5), FOREIGN KEY (\"INV_ID\", \"LINE_POS\") REFERENCES \"" + Line +
            "\"(\"INV_ID\", \"POS\"))");
}

}  // namespace RelatedInvoices
