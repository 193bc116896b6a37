/** A language the walk-through greets in. */
export interface Language {
  code: string
  /** Shown on its chip, in the language itself. */
  name: string
  /** The first step's title. */
  greeting: string
  introduction: string
  /** Written right to left. */
  rtl?: boolean
}

export const ENGLISH = 'en'

export const LANGUAGES: readonly Language[] = [
  {
    code: 'en',
    name: 'English',
    greeting: 'hello',
    introduction:
      'tevo gives you observability in this new era of AI agents. tevo monitors your repos and tells you the story of what’s going on. Its blazingly fast static analysis finds issues that you and your agents can take action on.',
  },
  {
    code: 'de',
    name: 'Deutsch',
    greeting: 'hallo',
    introduction:
      'tevo verschafft dir Beobachtbarkeit in dieser neuen Ära der KI-Agenten. tevo überwacht deine Repositories und erzählt dir, was darin vorgeht. Die blitzschnelle statische Analyse findet Probleme, an denen du und deine Agenten arbeiten können.',
  },
  {
    code: 'es',
    name: 'Español',
    greeting: 'hola',
    introduction:
      'tevo te da observabilidad en esta nueva era de los agentes de IA. tevo vigila tus repositorios y te cuenta lo que está pasando dentro. Su análisis estático, vertiginosamente rápido, encuentra problemas sobre los que tú y tus agentes podéis actuar.',
  },
  {
    code: 'fr',
    name: 'Français',
    greeting: 'bonjour',
    introduction:
      'tevo vous donne de l’observabilité dans cette nouvelle ère des agents IA. tevo surveille vos dépôts et vous raconte ce qui s’y passe. Son analyse statique, d’une rapidité fulgurante, trouve des problèmes sur lesquels vous et vos agents pouvez agir.',
  },
  {
    code: 'it',
    name: 'Italiano',
    greeting: 'ciao',
    introduction:
      'tevo ti dà osservabilità in questa nuova era degli agenti IA. tevo tiene d’occhio i tuoi repository e ti racconta cosa sta succedendo. La sua analisi statica, velocissima, trova problemi su cui tu e i tuoi agenti potete intervenire.',
  },
  {
    code: 'nl',
    name: 'Nederlands',
    greeting: 'hallo',
    introduction:
      'tevo geeft je observability in dit nieuwe tijdperk van AI-agents. tevo houdt je repositories in de gaten en vertelt je wat er speelt. De razendsnelle statische analyse vindt problemen waar jij en je agents mee aan de slag kunnen.',
  },
  {
    code: 'pt',
    name: 'Português',
    greeting: 'olá',
    introduction:
      'o tevo dá-te observabilidade nesta nova era dos agentes de IA. o tevo acompanha os teus repositórios e conta-te o que anda a acontecer. A sua análise estática, extremamente rápida, encontra problemas sobre os quais tu e os teus agentes podem agir.',
  },
  {
    code: 'tr',
    name: 'Türkçe',
    greeting: 'merhaba',
    introduction:
      'tevo, yapay zekâ ajanlarının bu yeni çağında sana gözlemlenebilirlik verir. tevo depolarını izler ve içeride neler olup bittiğini anlatır. Son derece hızlı statik analizi, senin ve ajanlarının üzerinde çalışabileceği sorunları bulur.',
  },
  {
    code: 'ru',
    name: 'Русский',
    greeting: 'привет',
    introduction:
      'tevo даёт вам наблюдаемость в новую эпоху ИИ-агентов. tevo следит за вашими репозиториями и рассказывает, что в них происходит. Его молниеносный статический анализ находит проблемы, с которыми вы и ваши агенты можете что-то сделать.',
  },
  {
    code: 'hi',
    name: 'हिन्दी',
    greeting: 'नमस्ते',
    introduction:
      'tevo आपको AI एजेंट्स के इस नए दौर में ऑब्ज़र्वेबिलिटी देता है। tevo आपके रिपॉज़िटरी पर नज़र रखता है और बताता है कि उनमें क्या चल रहा है। इसका बेहद तेज़ स्टैटिक विश्लेषण ऐसी समस्याएँ ढूँढ़ता है जिन पर आप और आपके एजेंट काम कर सकते हैं।',
  },
  {
    code: 'ja',
    name: '日本語',
    greeting: 'こんにちは',
    introduction:
      'tevo は、AI エージェントのこの新しい時代にオブザーバビリティをもたらします。tevo はリポジトリを見守り、そこで何が起きているのかを伝えます。驚くほど高速な静的解析が、あなたとエージェントが手を打てる問題を見つけ出します。',
  },
  {
    code: 'ko',
    name: '한국어',
    greeting: '안녕하세요',
    introduction:
      'tevo는 AI 에이전트의 이 새로운 시대에 관측 가능성을 제공합니다. tevo는 저장소를 지켜보며 그 안에서 무슨 일이 일어나고 있는지 알려줍니다. 놀랍도록 빠른 정적 분석이 여러분과 에이전트가 손댈 수 있는 문제를 찾아냅니다.',
  },
  {
    code: 'zh',
    name: '中文',
    greeting: '你好',
    introduction:
      'tevo 让你在 AI 智能体的新时代里拥有可观测性。tevo 会盯着你的仓库，告诉你里面正在发生什么。它快得惊人的静态分析，会找出你和你的智能体可以着手处理的问题。',
  },
  {
    code: 'ar',
    name: 'العربية',
    greeting: 'مرحباً',
    introduction:
      'يمنحك tevo قابلية المراقبة في هذا العصر الجديد من وكلاء الذكاء الاصطناعي. يراقب tevo مستودعاتك ويروي لك ما يجري داخلها. تحليله الساكن فائق السرعة يعثر على مشكلات يمكنك أنت ووكلاؤك التعامل معها.',
    rtl: true,
  },
]

/** The language of a code; English for a code it does not know. */
export function languageFor(code: string): Language {
  return LANGUAGES.find((language) => language.code === code) ?? LANGUAGES[0]
}

/**
 * The language to greet in first: the stored one, else the first of the
 * platform's preferred languages (BCP 47 tags such as "pt-BR") with a greeting,
 * else English. The store answers "en" for a language nobody chose, so a
 * stored "en" gives way to the platform's preference.
 */
export function initialLanguage(stored: string, preferred: readonly string[]): string {
  if (stored !== ENGLISH && isKnown(stored)) return stored
  for (const tag of preferred) {
    const primary = tag.split(/[-_]/)[0].toLowerCase()
    if (isKnown(primary)) return primary
  }
  return ENGLISH
}

function isKnown(code: string): boolean {
  return LANGUAGES.some((language) => language.code === code)
}
