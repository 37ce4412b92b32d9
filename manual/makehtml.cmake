# cmake -DCMARK_GFM=... -DSOURCE=manual.md -DTEMPLATE=template.html -DOUTPUT=index.html -P makehtml.cmake
#
# The manual's HTML: the body cmark-gfm makes of the source, its chapters
# (the second-level headings) numbered and given anchors, their list as the
# table of contents, all put into the template at @TOC@ and @BODY@.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMARK_GFM} --to html --unsafe --extension table --extension autolink ${SOURCE}
                OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmark-gfm failed on ${SOURCE}")
endif()

set(done "")
set(toc "")
set(chapter 0)
while(TRUE)
  string(FIND "${body}" "<h2>" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${body}" 0 ${start} before)
  math(EXPR after "${start} + 4")
  string(SUBSTRING "${body}" ${after} -1 body)
  string(FIND "${body}" "</h2>" end)
  string(SUBSTRING "${body}" 0 ${end} title)
  math(EXPR after "${end} + 5")
  string(SUBSTRING "${body}" ${after} -1 body)
  math(EXPR chapter "${chapter} + 1")
  string(APPEND done "${before}<h2 id=\"c${chapter}\">${chapter}. ${title}</h2>")
  string(APPEND toc "<li><a href=\"#c${chapter}\">${chapter}. ${title}</a></li>\n")
endwhile()
string(APPEND done "${body}")

file(READ ${TEMPLATE} page)
string(REPLACE "@TOC@" "${toc}" page "${page}")
string(REPLACE "@BODY@" "${done}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
