#pragma once
// The source side of "New Table" on the wizard's target page: the session's source options propose
// their record element's name as the table name and the included columns with their sampled values
// and detected field types.
#include <functional>
#include <string>
#include <vector>

#include "tablecreate/CreateTableCommand.h"

class TSourceOptions;

//! Per origin column of the source, whether the new table is for it (the field map's ticks).
using TIncludedColumns = std::function<std::vector<bool>()>;

class TSourceOptionsTableSource : public TCreateTableSource {
public:
  //! Source is not owned and must outlive this object.
  explicit TSourceOptionsTableSource(TSourceOptions* Source) : FSource(Source) {}

  //! The name of one record: for an XML source the record element.
  std::string GetSourceName() override;
  //! Every source column as name=field-type name, typed from the sample rows (read first when the
  //! source has not been read yet). The source's column selection is left as it was.
  TStringList GetSourceColumns() override;
  //! The included columns (by SetIncludedColumns; without it, or when it answers for another
  //! number of columns, the source's own selection, or every column when it selects none), typed as
  //! GetSourceColumns types them, with their values of the sample rows.
  TSampledColumns GetSampledColumns() override;
  void SetIncludedColumns(TIncludedColumns Included) { FIncluded = std::move(Included); }

private:
  TSourceOptions* FSource;
  TIncludedColumns FIncluded;
};
