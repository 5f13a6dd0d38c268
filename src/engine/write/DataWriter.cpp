#include "engine/write/DataWriter.h"

std::string DescribeWriter(const TDataWriter& Writer) {
  return "DataWriter class " + Writer.ClassName() + "\r\n" + " Desc: " + Writer.GetDescription();
}
