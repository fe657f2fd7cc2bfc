CREATE DATABASE IF NOT EXISTS `sales`;

CREATE TABLE IF NOT EXISTS `sales`.`events` (
  `id` INT NULL  COMMENT "",
  `kind` STRING NULL  COMMENT "event kind",
  `payload` STRING NULL  COMMENT "",
  `year` INT NULL  COMMENT "",
  `month` INT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `kind`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `kind`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `sales`.`alltypes` (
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
) ENGINE=olap
DUPLICATE KEY(`c_tinyint`, `c_smallint`, `c_int`)
COMMENT ""
DISTRIBUTED BY HASH(`c_tinyint`, `c_smallint`, `c_int`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `odd-db`;

CREATE TABLE IF NOT EXISTS `odd-db`.`select` (
  `k` INT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`k`, `v`)
COMMENT "odd"
DISTRIBUTED BY HASH(`k`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `big`;

CREATE TABLE IF NOT EXISTS `big`.`t1000` (
  `x` INT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`x`)
COMMENT ""
DISTRIBUTED BY HASH(`x`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `sales`.`orders` (
  `id` BIGINT NULL  COMMENT "order id",
  `customer` STRING NULL  COMMENT "who \"ordered\"",
  `amount` DECIMAL(12, 2) NULL  COMMENT "",
  `created` DATETIME NULL  COMMENT "",
  `dt` STRING NULL  COMMENT "day"
) ENGINE=olap
DUPLICATE KEY(`id`)
COMMENT "orders table"
DISTRIBUTED BY HASH(`id`) BUCKETS 18
PROPERTIES (
  "replication_num" = "3"
);
