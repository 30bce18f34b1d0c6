#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace Model {

// Where the payload texts of a scene document lie, written after the document
// as a comment. Without it, an open finds the payloads by reading every byte
// of the file, payloads and all, before it can show anything: the format
// writes no payload's length ahead of it. With it, an open reads only the
// markup between them, and each payload when it is checked, after the first
// frame is shown. Any XML reader takes the comment for a comment.
//
// The list is believed only as far as it can be checked without reading the
// payloads: here, every entry must lie, in order, between the bytes of the
// start and end tag of one payload element, before the comment; the scene
// reader then reads the markup around the entries and must take each, in
// order, for the whole text of a payload element it reads (tags in a
// comment, a CDATA section or an element it skips look the same). That
// each holds nothing but base64 is left to the check every payload gets
// before the user works on the scene, which refuses anything else. A list
// that fails is ignored whole.
class PayloadIndex
{
public:
    struct Range
    {
        qsizetype begin = 0;
        qsizetype size = 0;
    };

    // The names of the elements whose text is a payload.
    static bool isPayloadName(QByteArrayView name);

    // The comment listing the ranges, given in document order, for the end of
    // the document.
    static QByteArray comment(std::vector<Range> const& ranges);

    // Where the comment that ends the document begins, when it is one listing
    // at most `most` ranges, or -1. Reads only the comment's two ends.
    static qsizetype find(QByteArrayView document, qsizetype most);
    // The ranges the comment found there lists; false (and none) when the
    // list fails a check. Reads the bytes around each range.
    static bool read(QByteArrayView document, qsizetype comment, std::vector<Range>* ranges);
};

} // namespace Model
