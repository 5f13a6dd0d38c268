#include "gui/main/FileFilter.h"

#include <QRegularExpression>
#include <QStringList>

QString QtNameFilters(const QString& Filter) {
  const QStringList Parts = Filter.split('|');
  QStringList Out;
  for (int I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns;
    for (const QString& P : Parts[I + 1].split(';', Qt::SkipEmptyParts)) {
      const QString Pattern = P.trimmed();
      if (!Pattern.isEmpty()) Patterns << (Pattern == "*.*" ? QString("*") : Pattern);
    }
    QString Text = Parts[I];
    Text.remove(QRegularExpression(R"(\s*\([^()]*\)\s*$)"));
    Out << Text.trimmed() + " (" + Patterns.join(' ') + ")";
  }
  return Out.join(";;");
}
