CREATE EXTERNAL RESOURCE "hive_external_resource"
PROPERTIES (
  "type" = "hive",
  "hive.metastore.uris" = "thrift://@HOST@:9083"
);

CREATE DATABASE IF NOT EXISTS `hive_external_sales`;

CREATE EXTERNAL TABLE `hive_external_sales`.`events` (
  `id` INT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "event kind",
  `payload` STRING NULL  COMMENT "",
  `year` INT NULL  COMMENT "",
  `month` INT NULL  COMMENT ""
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "events"
);

CREATE EXTERNAL TABLE `hive_external_sales`.`alltypes` (
  `c_tinyint` TINYINT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_int` INT NULL  COMMENT "an \"int\" with a back\\slash",
  `c_integer` INT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_float` FLOAT NULL  COMMENT "",
  `c_double` DOUBLE NULL  COMMENT "",
  `c_boolean` BOOLEAN NULL  COMMENT "",
  `c_dec` DECIMAL(27, 10) NULL  COMMENT "",
  `c_dec_p` DECIMAL(5, 0) NULL  COMMENT "",
  `c_dec_bare` DECIMAL(10, 0) NULL  COMMENT "",
  `c_dec_big_scale` DECIMAL(27, 26) NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_time` DATETIME NULL  COMMENT "",
  `c_datetime` DATETIME NULL  COMMENT "",
  `c_timestamp` DATETIME NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "it's",
  `c_string` STRING NULL  COMMENT "line one",
  `say "hi" back\slash` STRING NULL  COMMENT "money \"gross\"	tab \\N",
  `c_binary` STRING NULL  COMMENT "",
  `c_array` STRING NULL  COMMENT "",
  `c_map` STRING NULL  COMMENT "",
  `c_struct` STRING NULL  COMMENT "",
  `#tag` STRING NULL  COMMENT "a column whose name begins with #",
  `c_after_tag` INT NULL  COMMENT "still a column"
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "alltypes"
);

CREATE DATABASE IF NOT EXISTS `hive_external_odd-db`;

CREATE EXTERNAL TABLE `hive_external_odd-db`.`select` (
  `k` INT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=hive
COMMENT "odd"
PROPERTIES (
  "database" = "odd-db",
  "resource" = "hive_external_resource",
  "table" = "select"
);

CREATE DATABASE IF NOT EXISTS `hive_external_big`;

CREATE EXTERNAL TABLE `hive_external_big`.`t1000` (
  `x` INT NULL  COMMENT ""
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "big",
  "resource" = "hive_external_resource",
  "table" = "t1000"
);

CREATE EXTERNAL TABLE `hive_external_sales`.`orders` (
  `id` BIGINT NULL  COMMENT "order id",
  `customer` STRING NULL  COMMENT "who \"ordered\"",
  `amount` DECIMAL(12, 2) NULL  COMMENT "",
  `created` DATETIME NULL  COMMENT "",
  `dt` STRING NULL  COMMENT "day"
) ENGINE=hive
COMMENT "orders table"
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "orders"
);
