// mutool run annots.js IN OUT: adds notes, shapes, ink and a stamp to page 1, with MuPDF's appearances.
var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(0);
function add(type, rect, f) { var a = page.createAnnotation(type); if (rect) a.setRect(rect); if (f) f(a); a.update(); return a; }
add("FreeText", [60, 60, 300, 110], function (a) { a.setContents("Reviewed by the lab, see notes"); a.setDefaultAppearance("Helv", 14, [0.8, 0, 0]); });
add("Square", [320, 60, 420, 130], function (a) { a.setColor([0, 0, 1]); a.setInteriorColor([1, 1, 0]); a.setBorder(3); });
add("Circle", [440, 60, 540, 130], function (a) { a.setColor([0, 0.5, 0]); a.setBorder(4); });
add("Ink", null, function (a) { a.setColor([1, 0, 0]); a.setBorder(3);
  a.setInkList([[[70, 160], [120, 240], [170, 170], [220, 250], [290, 160]]]); });
add("Stamp", [320, 150, 540, 220], function (a) { a.setIcon("Approved"); });
add("Text", [560, 60, 580, 80], function (a) { a.setContents("A sticky note"); });
add("Line", null, function (a) { a.setLine([60, 290], [540, 290]); a.setColor([0.5, 0, 0.5]); a.setBorder(2); });
doc.save(scriptArgs[1], "garbage");
