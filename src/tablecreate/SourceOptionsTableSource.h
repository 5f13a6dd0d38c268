#pragma once
// The source side of "New Table" on the wizard's target page: the session's source options propose
// their record element's name as the table name and their sampled columns with detected field types.
#include <string>

#include "tablecreate/CreateTableCommand.h"

class TSourceOptions;

class TSourceOptionsTableSource : public TCreateTableSource {
public:
  //! Source is not owned and must outlive this object.
  explicit TSourceOptionsTableSource(TSourceOptions* Source) : FSource(Source) {}

  //! The source's name: for an XML source the element that holds the records.
  std::string GetSourceName() override;
  //! Every source column as name=field-type name, typed from the sample rows (read first when the
  //! source has not been read yet). The source's column selection is left as it was.
  TStringList GetSourceColumns() override;

private:
  TSourceOptions* FSource;
};
