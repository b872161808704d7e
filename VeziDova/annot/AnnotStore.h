#pragma once
// The annotation store: render records of layout objects keyed by id (the
// record types are in AnnotStoreRecord.h and are reached through this class).

#include "VeziDova/annot/AnnotStoreRecord.h"

class AnnotStore {
public:
    using GlossInput = AnnotStoreRecord::GlossInput;
    using Shape = AnnotStoreRecord::Shape;
    using GradPayload = AnnotStoreRecord::GradPayload;
    using TextBody = AnnotStoreRecord::TextBody;
    using ImageBody = AnnotStoreRecord::ImageBody;
    using RasterBody = AnnotStoreRecord::RasterBody;
    using GradientBody = AnnotStoreRecord::GradientBody;
    using Body = AnnotStoreRecord::Body;
    using Record = AnnotStoreRecord::Record;
};
