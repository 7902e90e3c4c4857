<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>BookmarkDock</name>
    <message numerus="yes">
        <source>Закладок с неверными значениями в файле состояния: %n; они пропущены.</source>
        <translation>
            <numerusform>Закладок с неверными значениями в файле состояния: %n; они пропущены.</numerusform>
            <numerusform>Закладок с неверными значениями в файле состояния: %n; они пропущены.</numerusform>
            <numerusform>Закладок с неверными значениями в файле состояния: %n; они пропущены.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CompareCommands</name>
    <message numerus="yes">
        <source>Различий: %n байт</source>
        <translation>
            <numerusform>Различий: %n байт</numerusform>
            <numerusform>Различий: %n байта</numerusform>
            <numerusform>Различий: %n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>в %n местах</source>
        <translation>
            <numerusform>в %n месте</numerusform>
            <numerusform>в %n местах</numerusform>
            <numerusform>в %n местах</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EditorTools</name>
    <message numerus="yes">
        <source>Выделение: %n байт</source>
        <translation>
            <numerusform>Выделение: %n байт</numerusform>
            <numerusform>Выделение: %n байта</numerusform>
            <numerusform>Выделение: %n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Весь документ: %n байт</source>
        <translation>
            <numerusform>Весь документ: %n байт</numerusform>
            <numerusform>Весь документ: %n байта</numerusform>
            <numerusform>Весь документ: %n байт</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Заменено совпадений: %n</source>
        <translation>
            <numerusform>Заменено совпадений: %n</numerusform>
            <numerusform>Заменено совпадений: %n</numerusform>
            <numerusform>Заменено совпадений: %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HitList</name>
    <message numerus="yes">
        <source>Найдено: %n</source>
        <translation>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
            <numerusform>Найдено: %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RecordViews</name>
    <message numerus="yes">
        <source>Показано %1 из %n записей</source>
        <translation>
            <numerusform>Показано %1 из %n записи</numerusform>
            <numerusform>Показано %1 из %n записей</numerusform>
            <numerusform>Показано %1 из %n записей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>; после последнего целого блока %n байт</source>
        <translation>
            <numerusform>; после последнего целого блока %n байт</numerusform>
            <numerusform>; после последнего целого блока %n байта</numerusform>
            <numerusform>; после последнего целого блока %n байт</numerusform>
        </translation>
    </message>
</context>
</TS>
