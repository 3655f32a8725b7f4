#pragma once

#include <QString>
#include <QStringList>

// A named picture file type: what open-file dialogs filter on and what drop
// targets accept.
struct FileType {
    QString name;
    QStringList extensions; // without dots, in order
    QString macType;        // a file of this type code is recognised without extension
    QString macCreator;

    // The open-file dialog filter, both letter cases offered.
    QString dialogFilter() const;
    // Whether a file is of this type: by its extension in either letter case, or,
    // for a file without extension, by content ("JPEG": a JPEG signature).
    bool matches(const QString &path) const;
};

namespace FileTypes1 {
// Registers the file types; the first step of the program's start.
void _Initialize();
const FileType &IMAGENES();
} // namespace FileTypes1
