# Most of a cold build is the parsing of the same Qt and QCoro headers in every unit. The App
# precompiles them once, and every target that links the App compiles with the same flags and
# reuses that copy. The control plane, a unity build of three units, gains less from its own
# copy than the copy costs to make.
option(TOLVARIN_PCH "Precompile the Qt headers every unit includes" ON)

function(tolvarin_precompiled_headers target)
  if(NOT TOLVARIN_PCH)
    return()
  endif()
  if(target STREQUAL tolvarin_app)
    # The library's export macro would be part of the precompiled state, which then no target
    # linking it could use; nothing of ours reads that macro.
    set_target_properties(tolvarin_app PROPERTIES DEFINE_SYMBOL "")
    target_precompile_headers(tolvarin_app PRIVATE
      <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
      <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QFile>
      <QtCore/QDir> <QtCore/QRegularExpression> <QtCore/QCoreApplication>
      <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
      <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply>
      <QtQml/qqml.h> <QtQml/QQmlEngine>
      <QCoroTask>)
  else()
    target_precompile_headers(${target} REUSE_FROM tolvarin_app)
  endif()
endfunction()
