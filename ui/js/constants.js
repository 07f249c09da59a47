// The interface's fixed texts and numbers, in one place so that wording and
// limits are changed here and nowhere else. Each window's concerns have their
// own group.

/** Reader settings record and appearance. */
export const SETTINGS = Object.freeze({
  storageKey: "sornelSettings",
  // Opened on a first start, when nothing else is known.
  defaultUrl: "https://example.com/",
  background: "#f4f1ea",
  textColor: "#273338",
  zoom: 100,
  zoomMin: 60,
  zoomMax: 220,
  baseFontSize: 18,
  windowWidth: 900,
  windowHeight: 40,
  // At or beyond this, a window position is an off-screen parking spot, not a place.
  offscreenLimit: -30000,
  navigationLimit: 100,
  saveRefused: "阅读记录无法保存：存储空间不足。",
  saveRefusedTitle: "阅读记录",
});

/** The reading surface. */
export const SURFACE = Object.freeze({
  emptyText: "右键打开网页或本地小说。",
  nextChapterLabel: "下一章",
  // The style sheet's name for a text element laid out as a one-line strip.
  stripClass: "strip",
  lineHeightFactor: 1.15,
  stripMaxHeight: 20,
  minFontCap: 5,
  pixelsPerGuessChar: 8,
  minGuess: 16,
  wheelLinePixels: 18,
  wheelScrollFactor: 0.08,
  // Pixels a line may reach past the view's edge and still count as shown whole (layout rounds).
  lineEdgeTolerance: 0.5,
  wheelPixelsPerChar: 18,
  initialWindowCharCount: 10,
  webSource: "网页阅读模式",
  webTitle: "Sornel",
  localBookName: "本地文本",
  localChapterTitle: "正文",
});

/** Reading web novels. */
export const WEB = Object.freeze({
  loadingTitle: "正在提取正文…",
  loadingText: "网页正在后台打开，完成后这里只显示小说文字。",
  source: "网页阅读模式",
  sourcePrefix: "阅读模式 · ",
  localChapterTitle: "正文",
  defaultChapterTitle: "网页正文",
  noText: "该网页没有识别到足够的正文。请打开具体的小说章节网址。",
  // Instead of noText when the core stopped at the page's nesting depth.
  tooDeep: "网页结构嵌套过深，无法提取正文。",
  failedTitle: "网页加载失败",
  retryHint: "右键可重新输入网址。",
  fallbackBookTitle: "网页小说记录",
  previousFailedTitle: "上一章加载失败",
  walkBadLinks: "上一章的分页链接异常，已停止跳转。",
  walkOtherBook: "上一章链接指向了其他小说，已停止跳转。",
  walkUnsure: "无法可靠确认上一章的分页关系，已停止跳转。",
  walkTooLong: "上一章分页数量异常，已停止跳转，请反馈该章节网址。",
  walkLimit: 100,
  catalogFailedTitle: "目录加载失败",
  catalogTitle: "章节目录",
  noCatalog: "没有识别到章节目录。请先打开本地小说或带目录链接的网页章节。",
  catalogPageText: (count) => `这个网址是小说的章节目录（共 ${count} 章），请在目录窗口中选择要读的章节。`,
  catalogTitleLength: 100,
  catalogSize: Object.freeze({ width: 620, height: 520 }),
  historySize: Object.freeze({ width: 760, height: 520 }),
  historyPageSize: 100,
  localHistoryTitle: "本地文本历史记录",
  webHistoryTitle: "网页阅读历史记录",
  lastReadPrefix: "上次读到：",
  // Query parameters that track where a visitor came from, not which book it is.
  trackingParams: Object.freeze(["spm", "ref", "from"]),
  trackingPrefix: "utm_",
  bookParams: Object.freeze(["bookid", "book_id", "bid", "novelid", "novel_id", "book", "novel", "articleid", "id"]),
});

/** Reading local novels. */
export const LOCAL = Object.freeze({
  dialogTitle: "打开本地文本小说",
  // The first is the dialog's default: books as text or as EPUB.
  filters: Object.freeze([
    Object.freeze({ name: "电子书 (*.txt *.epub)", extensions: Object.freeze(["txt", "epub"]) }),
    Object.freeze({ name: "文本文件", extensions: Object.freeze(["txt", "md", "text"]) }),
  ]),
  openFailedTitle: "无法打开本地小说",
  textLost: "无法读取文件：文本未能交给页面，请重新打开。",
  untitled: "正文",
  searchTitle: "全文搜索",
  noBook: "请先打开本地小说。",
  promptTitle: "本地小说全文搜索",
  promptText: "输入要搜索的原文：",
  resultsTitle: "全文搜索结果",
  // The results window's hint: every hit listed, or the first of many (the core lists at most 10,000).
  resultsHint: (count) => `找到 ${count} 处；最多显示 10 行，鼠标滚轮可连续滚动。`,
  resultsHintBounded: (total, listed) => `共找到 ${total} 处，显示前 ${listed} 处；最多显示 10 行，鼠标滚轮可连续滚动。`,
  resultsPageSize: 100,
  resultsSize: Object.freeze({ width: 760, height: 520 }),
  // The chapter list is read in turns of the page of about this many milliseconds.
  listTurnMs: 4,
});

/** Smart chapters for local books (the option "智能提取正文"); the core splits them. */
export const SMART_CHAPTERS = Object.freeze({
  // Appended to a local position key, so the smart view's offsets never meet the exact text.
  keySuffix: ":smart",
});

/** Titles and headings from files and addresses keep at most this many characters (a line of megabytes would fill the history). */
export const TITLE_LENGTH = 300;

/** Separator between an item's title and its detail in list windows. */
export const ITEM_DASH = " \u2014 ";

/** Tool windows: prompts and list pickers. */
/** The page bridge. */
export const BRIDGE = Object.freeze({
  // A long text goes to the shell in pieces of this many UTF-16 units: the
  // shell's main loop reads each piece in a turn of its own.
  textPiece: 256 * 1024,
});

export const TOOL = Object.freeze({
  storagePrefix: "readerTool:",
  /** The label of the prepared, hidden tool window before it is given a request. */
  spareLabel: "spare-tool",
  resultEvent: "reader-tool-result:",
  pageRequestEvent: "reader-tool-page-request:",
  pageResponseEvent: "reader-tool-page-response:",
  itemsRequestEvent: "reader-tool-items-request:",
  itemsEvent: "reader-tool-items:",
  /** Requests longer than this (JSON characters) keep their items out of local storage. */
  storageLimit: 256 * 1024,
  tooLarge: "窗口内容过大，无法打开窗口。",
  defaultSize: Object.freeze({ width: 520, height: 190 }),
  windowTitle: "Sornel",
  openFailedTitle: "窗口打开失败",
  inputHeading: "输入内容",
  listHeading: "章节目录",
  listHint: (count) => `共 ${count} 项；使用鼠标滚轮连续滚动。`,
  defaultPickerColor: "#f4f1ea",
  colorPickerLabel: "颜色",
  okLabel: "确定",
  cancelLabel: "取消",
  closeLabel: "关闭",
  moreRows: (drawn, total) => `加载更多结果（已显示 ${drawn}/${total}）`,
  loading: "正在加载…",
  loadTimedOut: "加载超时，点击重试",
  loadFailed: "加载失败，点击重试",
  pageTimeoutMs: 10000,
  /**
   * The most rows a list without a page size draws at once; a longer one is
   * drawn this many at a time (every window shares the reader's page thread,
   * and tens of thousands of rows would hold it for seconds).
   */
  rowsAtOnce: 1000,
  // A long list's items are made into text this many at a time, a turn each.
  itemsPerTurn: 10000,
  /**
   * How far the first drawing of such a list reaches to show its active row
   * (the chapter being read in a book of a few thousand chapters); an active
   * row further down waits for the more-row like the others.
   */
  activeRowReach: 8000,
  emptyList: "没有可显示的内容。",
  noMatches: "没有匹配的记录。",
  searchPlaceholder: "搜索书名、章节号或章节标题",
  searchLabel: "搜索列表",
  wheelFactor: 0.65,
  wheelLinePixels: 18,
});

/** The frameless reader window's frame handling and stored bounds. */
export const FRAME = Object.freeze({
  edgeZone: 7,
  dragThreshold: 4,
  minWidth: 160,
  minHeight: 9,
  boundsDelayMs: 120,
});

/** Colour and window options. */
export const APPEARANCE = Object.freeze({
  colourPrompt: "选择颜色，或输入 # 加 6 位十六进制颜色：",
  backgroundTitle: "设置背景色",
  backgroundWarningTitle: "背景色格式错误",
  backgroundWarning: "请输入 # 加 6 位十六进制颜色，例如 #f4f1ea。",
  textColorTitle: "设置文字颜色",
  textColorWarningTitle: "文字颜色格式错误",
  textColorWarning: "请输入 # 加 6 位十六进制颜色。",
  autoHideTitle: "自动隐藏",
});

/** The context menu, the shortcut summary and the help windows. */
export const MENU = Object.freeze({
  openWeb: "打开网页…",
  openWebTitle: "打开网页",
  openWebPrompt: "输入小说章节网址：",
  openLocal: "打开本地文本…",
  localHistory: "本地文本历史记录",
  webHistory: "网页阅读历史记录",
  searchSelection: "搜索选中文字",
  searchLocal: "本地小说全文搜索…",
  readingSettings: "阅读设置",
  background: "设置背景色…",
  textColor: "设置文字颜色…",
  zoomIn: (percent) => `放大文字（当前 ${percent}%）`,
  zoomOut: "缩小文字",
  zoomStep: 10,
  alwaysOnTop: (on) => `窗口置顶（${on ? "已开启" : "未开启"}）`,
  alwaysOnTopUnavailable: "窗口置顶（此桌面不支持）",
  autoHide: (on) => `鼠标移出后隐藏窗口（${on ? "已开启" : "未开启"}）`,
  bossKey: "老板键…",
  smartExtraction: "智能提取正文",
  libraryEnabled: "离线保存读过的章节",
  libraryOptions: "离线书库设置…",
  library: "离线书库…",
  refetchChapter: "重新下载本章",
  cacheBook: "缓存全本…",
  chapters: "章节",
  catalog: "章节目录…",
  previousChapter: "上一章",
  nextChapter: "下一章",
  help: "使用说明",
  briefHelp: "简要使用说明",
  detailedHelp: "详细使用说明",
  shortcuts: "快捷键说明",
  window: "窗口",
  minimize: "最小化",
  hide: "关闭软件（后台运行）",
  selectionLimit: 200,
  // The web search behind "搜索选中文字": host chosen here, path and parameter fixed.
  searchHost: "www.baidu.com",
  searchPath: "/s",
  searchParameter: "wd",
  shortcutsTitle: "快捷键",
  shortcutLines: Object.freeze([
    "←/→（单行模式）：前后移动约 10 个字",
    "↑/↓（单行模式）：前后移动一屏",
    "鼠标滚轮：按滚动量移动文字",
    "Alt+←/→（单行模式）：网页后退/前进",
    "F5：重新加载当前网页",
    "Ctrl+L：打开网址",
    "Ctrl+O：打开本地文本",
    "Ctrl+F：本地全文搜索",
    "Ctrl+加号/减号：调整字体",
    "PageDown/空格：向后翻一屏，在本章末尾进入下一页或下一章",
    "PageUp/Shift+空格：向前翻一屏，在本章开头回到上一章",
    "Home/End：到本章开头/结尾",
    "Ctrl+PageDown/PageUp：下一章/上一章",
    "Shift+拖动文字：选择文字；Ctrl+C：复制",
    "老板键：隐藏/显示阅读器（在“阅读设置 → 老板键…”中设定；也可把命令 sornel --toggle 绑定到系统快捷键）",
    "右键“阅读设置 → 智能提取正文”：网页只留正文、多页章节拼成一章、目录网址直接打开目录",
    "Ctrl+G：跳转到百分比或章节；Ctrl+M：添加书签；F8：自动翻页开始/停止",
    "Ctrl+Shift+滚轮：调整背景透明度",
  ]),
  arrowStep: 10,
});

/** The boss key: a global key combination that hides and shows the reader. */
export const BOSS_KEY = Object.freeze({
  title: "老板键",
  prompt: "按下要用作老板键的组合键（需含 Ctrl、Alt 或 Super，或用功能键）；“清除”关闭老板键。",
  none: "（未设定）",
  clearLabel: "清除",
  failedTitle: "老板键设置失败",
  size: Object.freeze({ width: 520, height: 210 }),
});

/** Files a start or a drop asks the reader to open. */
export const OPEN_FILES = Object.freeze({
  event: "reader-open-files",
});

/** Help windows. */
export const HELP = Object.freeze({
  pages: Object.freeze(["index", "brief", "detailed"]),
  labelPrefix: "tool-help-",
  title: "Sornel 使用说明",
  width: 860,
  height: 680,
  minWidth: 400,
  minHeight: 320,
  openFailedTitle: "使用说明打开失败",
});

/** The offline library of web books; the core keeps it, the page asks. */
export const LIBRARY = Object.freeze({
  // What the record's `library` sub-record means when a field is absent.
  defaults: Object.freeze({ enabled: true, pauseMs: 300, sizeLimitMb: 0, updateHours: 6, cacheNew: false }),
  bytesPerMb: 1024 * 1024,
  pollMs: 1000,
  statusRecheckMs: 2000,
  trayEvent: "reader-show-library",
  counterId: "libraryCounter",
  counter: (done, total) => `缓存 ${groupDigits(done)}/${groupDigits(total)}`,
  title: "离线书库",
  size: Object.freeze({ width: 760, height: 520 }),
  actionSize: Object.freeze({ width: 460, height: 420 }),
  hint: (count) => `共 ${count} 本；选择一本书查看操作。`,
  empty: "离线书库还是空的：读过的网页章节会自动保存在这里。",
  stored: (stored, total) => `已存 ${groupDigits(stored)}/${groupDigits(total)} 章`,
  failed: (count) => `失败 ${groupDigits(count)}`,
  updated: "更新于 ",
  neverUpdated: "未更新",
  running: (done, total) => `缓存中 ${groupDigits(done)}/${groupDigits(total)}`,
  paused: (done, total) => `已暂停 ${groupDigits(done)}/${groupDigits(total)}`,
  speed: (perMinute) => `${Math.round(perMinute)} 章/分`,
  eta: (seconds) => `剩余 ${durationText(seconds)}`,
  detailSeparator: " · ",
  actions: Object.freeze({
    open: "打开",
    cache: "缓存全本",
    check: "检查更新",
    exportTxt: "导出为 TXT…",
    exportEpub: "导出为 EPUB…",
    pause: "暂停缓存",
    resume: "继续缓存",
    cancel: "取消缓存",
    retry: "重试失败的章节",
    remove: "删除…",
  }),
  confirmTitle: (title) => `删除《${title}》？`,
  confirmYes: "删除这本书的全部离线章节",
  confirmNo: "不删除",
  failedTitle: "离线书库",
  statusTitle: "离线书库",
  openFailed: "这本书没有可打开的章节。",
  cacheTitle: "缓存全本",
  cacheNoCatalog: "没有识别到章节目录，无法缓存全本。请先打开带目录链接的网页章节。",
  cacheAllStored: (total) => `全本 ${groupDigits(total)} 章都已离线保存。`,
  refetchTitle: "重新下载本章",
  refetchKept: "仍显示已保存的这一章。",
  // Buttons of the web-history and catalog windows, and the values they answer.
  checkButton: "检查更新",
  checkValue: "library:check-updates",
  checkTitle: "检查更新",
  checkNone: "没有可检查的网页书。",
  newChapters: (count) => `（新 ${groupDigits(count)} 章）`,
  catalogCacheButton: "缓存全本…",
  catalogCacheValue: "library:cache-book",
  exportTitle: "导出",
  exportDialogTitle: (format) => (format === "epub" ? "导出为 EPUB" : "导出为 TXT"),
  exportFilter: (format) => (format === "epub" ? { name: "EPUB 电子书", extensions: ["epub"] } : { name: "文本文件", extensions: ["txt"] }),
  exportDone: (count, path) => `已导出 ${groupDigits(count)} 章到 ${path}。`,
  // A message box lays out every line it is given on the main loop: a book of
  // tens of thousands of missing chapters names the first few and the count.
  exportMissingShown: 20,
  exportMissing: (titles, count = titles.length) =>
    `以下 ${groupDigits(count)} 章尚未保存，未能导出：\n${titles.join("\n")}` +
    (count > titles.length ? `\n……另有 ${groupDigits(count - titles.length)} 章` : ""),
  exportFailedTitle: "导出失败",
  optionsTitle: "离线书库设置",
  optionsSize: Object.freeze({ width: 520, height: 300 }),
  optionPause: (ms) => `请求间隔：${ms} 毫秒`,
  optionSize: (mb) => `书库大小上限：${mb > 0 ? `${groupDigits(mb)} MB` : "不限"}`,
  optionUpdates: (hours) => `启动时检查更新：${hours > 0 ? `最多每 ${hours} 小时一次` : "关闭"}`,
  optionCacheNew: (on) => `自动缓存新章节：${on ? "开启" : "关闭"}`,
  promptPause: "两次下载之间的间隔（毫秒，0 到 60000）：",
  promptSize: "离线书库的大小上限（MB，0 表示不限）：",
  promptUpdates: "启动时最多每隔几小时检查一次更新（0 表示不检查）：",
  badNumber: "请输入一个不小于 0 的整数。",
  limits: Object.freeze({ pauseMs: 60000, sizeLimitMb: 1024 * 1024, updateHours: 24 * 365 }),
});

/** 1978 as "1,978": counts the reader scans at a glance. */
export function groupDigits(value) {
  const number = Math.max(0, Math.round(Number(value) || 0));
  return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

/** A time left as the reader reads it: "45 秒", "12 分", "2 小时 5 分". */
export function durationText(seconds) {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  if (s < 60) return `${s} 秒`;
  const minutes = Math.round(s / 60);
  if (minutes < 60) return `${minutes} 分`;
  return `${Math.floor(minutes / 60)} 小时 ${minutes % 60} 分`;
}
/** Reading at a desk: the welcome, bookmarks, jumps, automatic paging, the chapter rule, the see-through background. */
export const DESK = Object.freeze({
  welcome: "欢迎使用 Sornel：Ctrl+L 打开章节网址，Ctrl+O 或把 .txt 拖进窗口打开本地小说，右键打开菜单。",
  // Bookmarks.
  addBookmarkItem: "添加书签",
  bookmarksItem: "书签…",
  bookmarksTitle: "书签",
  bookmarksHint: (count) => `共 ${count} 个书签（最新在前）；回车或单击跳转，Delete 删除。`,
  noBookmarks: "这本书还没有书签。按 Ctrl+M 或右键“章节 → 添加书签”添加。",
  bookmarkLimit: 500,
  bookmarkExcerpt: 30,
  bookmarksSize: Object.freeze({ width: 760, height: 520 }),
  // Jumping.
  jumpItem: "跳转到…",
  jumpTitle: "跳转",
  jumpPrompt: "输入百分比（如 50%）或章节号（如 12 或 第12章）：",
  jumpUnknown: "请输入 0% 到 100% 的百分比，或从 1 开始的章节号。",
  jumpNoChapter: (count) => `没有这一章：本书共 ${count} 章。`,
  // Automatic paging.
  autoPageItem: "自动翻页",
  autoPageIntervalItem: "自动翻页间隔…",
  autoPageIntervalTitle: "自动翻页间隔",
  autoPageIntervalPrompt: "单行模式下每屏停留的秒数（0.1 到 3600；多行时按每屏字数相应延长）：",
  autoPageIntervalWarning: "请输入 0.1 到 3600 之间的秒数。",
  autoPageSeconds: 5,
  autoPageMinSeconds: 0.1,
  autoPageMaxSeconds: 3600,
  // A screen of this many characters waits the set seconds; a fuller one longer.
  autoPageReferenceChars: 50,
  autoPageWaitPollMs: 250,
  autoPageByLineItem: "自动翻页逐行滚动",
  // The shortest wait between two lines.
  autoPageMinLineMs: 100,
  // The chapter rule.
  ruleItem: "章节规则…",
  ruleTitle: "章节规则",
  rulePrompt: "输入标题行的正则表达式（如 ^第.+卷.*$ 或 ^\\d+\\.），留空恢复默认分章：",
  ruleNoMatch: "章节规则没有匹配任何一行，全书作为一章显示。",
  // The see-through background.
  opacityItem: "背景透明度…",
  opacityUnavailableItem: "背景透明度…（需要桌面合成器）",
  opacityTitle: "背景透明度",
  opacityPrompt: "背景不透明度（0 到 100，100 为不透明，0 为完全透明；文字始终不透明）：",
  opacityWarning: "请输入 0 到 100 之间的整数。",
  opacityStep: 10,
  seeThroughClass: "see-through",
  // Click paging.
  clickPagingItem: "单击翻页",
  // A click left of this share of the width pages back.
  clickBackShare: 1 / 3,
});
