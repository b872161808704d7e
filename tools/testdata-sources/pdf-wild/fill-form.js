// mutool run fill.js IN OUT: fills every text field of page 1 with its own name, toggles check boxes on.
var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(0);
var ws = page.getWidgets();
for (var i = 0; i < ws.length; ++i) {
  var w = ws[i];
  if (w.getFieldType() == "text") w.setTextValue("Value " + (i + 1) + " of the form");
  else if (w.getFieldType() == "checkbox" && w.getValue() == "Off") w.toggle();
  w.update();
}
doc.save(scriptArgs[1], "garbage");
