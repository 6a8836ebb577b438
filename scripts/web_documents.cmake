# The web documents of resources/htmlDocs, in the order of the built-in checksum table.
set(VEXLO_WEB_DOCUMENTS
  favicon.ico index.html vxStyle.css beschriftung.js buttonTools.js definitions.js display.js
  drawFullPic.js drawTools.js handlers.js interfacing.js kalControl.js korControl.js korrConst.js
  vxMenu.js vxSizer.js vxTextEdit.js dayLogo.svg nightLogo.svg)
