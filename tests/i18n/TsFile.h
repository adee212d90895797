// Reads a Qt Linguist source (.ts) of translations/ for the tests: the table's language
// and every message with its context, source, translation and translation type.
#pragma once

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

struct TsMessage {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "obsolete", "vanished"; empty when finished
    bool hasTranslation = false;
};

struct TsFile {
    QString language;
    std::vector<TsMessage> messages;
    QString error; // empty when the file was read whole
};

inline TsFile ReadTsFile(const QString& name) {
    TsFile ts;
    QFile file(QStringLiteral(VENNIX_SOURCE_DIR "/translations/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.error = file.errorString();
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto tag = xml.name();
        if (tag == u"TS") {
            ts.language = xml.attributes().value(QLatin1StringView("language")).toString();
        } else if (tag == u"name") {
            context = xml.readElementText();
        } else if (tag == u"message") {
            ts.messages.push_back({context, {}, {}, {}, false});
        } else if (tag == u"source" && !ts.messages.empty()) {
            ts.messages.back().source = xml.readElementText();
        } else if (tag == u"translation" && !ts.messages.empty()) {
            ts.messages.back().type = xml.attributes().value(QLatin1StringView("type")).toString();
            ts.messages.back().translation = xml.readElementText();
            ts.messages.back().hasTranslation = true;
        }
    }
    if (xml.hasError())
        ts.error = xml.errorString();
    return ts;
}
