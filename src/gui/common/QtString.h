#pragma once
// The interface's conversions between the core's UTF-8 strings and Qt's strings.
#include <QString>

#include <string>

//! A core string as a Qt string.
inline QString Q(const std::string& Text) { return QString::fromStdString(Text); }
//! A Qt string as a core string (UTF-8).
inline std::string S(const QString& Text) { return Text.toStdString(); }
